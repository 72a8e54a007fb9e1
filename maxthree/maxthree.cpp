// maxthree: one generic function, maximum, serving three types. It reads three integers,
// three doubles and three characters from standard input and prints the largest of each three,
// every result coming from the same template.
#include "maximum.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <istream>
#include <string>

int finishOutput();

// A variable to read into, with the name the error line gives it and the place where the first
// read of the run that fails records why.
template <typename T>
struct Checked {
    T& variable;
    char const* name;
    std::string& problem;
};

template <typename T>
Checked<T> checked(T& variable, char const* name, std::string& problem)
{
    return {variable, name, problem};
}

// Reads exactly as `in >> variable` does; on the first failure it also records why.
template <typename T>
std::istream& operator>>(std::istream& in, Checked<T> target)
{
    if (!in) {
        return in; // after one failed read, every later read fails and changes nothing
    }
    bool const ended = (in >> std::ws).eof();
    in >> target.variable;
    if (!in) {
        std::string const name = target.name;
        if (ended) {
            target.problem = "input ended before " + name;
        } else if (target.variable == T{}) { // what a failed conversion of non-numeric text stores
            target.problem = name + " is not a number";
        } else { // the type's largest or most negative value, stored for a number too large
            target.problem = name + " is out of range";
        }
    }
    return in;
}

int main(int /*argc*/, char* /*argv*/[])
{
    std::string problem; // why the first failed read failed; empty while every read succeeds

    int i1 = 0;
    int i2 = 0;
    int i3 = 0;
    std::cout << "Input three integer values: ";
    std::cin >> checked(i1, "the first integer", problem) >>
        checked(i2, "the second integer", problem) >> checked(i3, "the third integer", problem);
    std::cout << "The maximum integer value is: " << maximum(i1, i2, i3) << std::endl;

    double d1 = 0;
    double d2 = 0;
    double d3 = 0;
    std::cout << "\nInput three double values: ";
    std::cin >> checked(d1, "the first double", problem) >>
        checked(d2, "the second double", problem) >> checked(d3, "the third double", problem);
    std::cout << "The maximum double value is: " << maximum(d1, d2, d3) << std::endl;

    char c1 = 0;
    char c2 = 0;
    char c3 = 0;
    std::cout << "\nInput three characters: ";
    std::cin >> checked(c1, "the first character", problem) >>
        checked(c2, "the second character", problem) >> checked(c3, "the third character", problem);
    std::cout << "The maximum character value is: " << maximum(c1, c2, c3) << std::endl;

    int status = finishOutput();
    if (!problem.empty()) {
        std::cerr << "maxthree: " << problem << "\n";
        status = 1;
    }
    return status;
}

// Flushes standard output and returns the exit status: 0 when all of the transcript reached it,
// otherwise 1 after one line on standard error, so that lost output never passes for success.
// The system's reason is known only when this last flush is the one that failed.
int finishOutput()
{
    bool const failedEarlier = !std::cout;
    errno = 0;
    std::cout.flush();
    if (std::cout) {
        return 0;
    }
    std::cerr << "maxthree: write error";
    if (!failedEarlier && errno != 0) {
        std::cerr << ": " << std::strerror(errno);
    }
    std::cerr << "\n";
    return 1;
}
