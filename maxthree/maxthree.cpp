// maxthree: one generic function, maximum, serving three types. It reads three integers,
// three doubles and three characters from standard input and prints the largest of each three,
// every result coming from the same template.
#include "finish_run.h"
#include "maximum.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <istream>
#include <limits>

// Why the first read of a run that failed did fail.
enum class Why { Nothing, InputEnded, ReadError, NotANumber, OutOfRange, MemoryExhausted };

// The first failed read of a run: why, which value it was for and, for a read error, the
// system's error number. It holds fixed texts only, so keeping and reporting it needs no memory.
struct Failure {
    Why why = Why::Nothing;
    char const* name = nullptr;
    int error = 0;
};

// A variable to read into, with the name that the error line gives it and the place where the
// first failed read of the run is kept.
template <typename T>
struct Checked {
    T& variable;
    char const* name;
    Failure& failure;
};

template <typename T>
Checked<T> checked(T& variable, char const* name, Failure& failure)
{
    return {variable, name, failure};
}

// Why a read that has just failed did fail, told from the stream, from C stdio (which std::cin
// reads through) and from the value that the read stored.
template <typename T>
Why whyFailed(std::istream const& in, bool ended, T stored)
{
    if (in.bad()) { // the stream caught an exception, and only an allocation can throw here
        return Why::MemoryExhausted;
    }
    if (std::ferror(stdin) != 0) {
        return Why::ReadError;
    }
    if (ended) {
        return Why::InputEnded;
    }
    // A number too large in size is stored as the type's largest or lowest value, or infinity.
    bool const extreme = stored == std::numeric_limits<T>::max() ||
                         stored == std::numeric_limits<T>::lowest() || std::isinf(stored);
    return errno == ERANGE || extreme ? Why::OutOfRange : Why::NotANumber;
}

// Reads exactly as `in >> variable` does; on the first failure of the run it also keeps why.
template <typename T>
std::istream& operator>>(std::istream& in, Checked<T> target)
{
    if (!in) {
        return in; // after one failed read, every later read fails and changes nothing
    }
    errno = 0;
    bool const ended = (in >> std::ws).eof();
    in >> target.variable;
    if (!in) {
        int const error = errno;
        target.failure = {whyFailed(in, ended, target.variable), target.name, error};
    }
    return in;
}

// Ends the run: the output flushed and, after a failed read, one line that says why it failed.
int finish(Failure const& failure)
{
    switch (failure.why) {
    case Why::Nothing:
        break;
    case Why::InputEnded:
        return finishRun("maxthree", {"input ended before ", failure.name});
    case Why::ReadError:
        return finishRun("maxthree", {"read error: ", std::strerror(failure.error)});
    case Why::NotANumber:
        return finishRun("maxthree", {failure.name, " is not a number"});
    case Why::OutOfRange:
        return finishRun("maxthree", {failure.name, " is out of range"});
    case Why::MemoryExhausted:
        return finishRun("maxthree", {"memory exhausted"});
    }
    return finishRun("maxthree");
}

int main(int /*argc*/, char* /*argv*/[])
{
    Failure failure; // the first read of the run that failed, if any

    int i1 = 0;
    int i2 = 0;
    int i3 = 0;
    std::cout << "Input three integer values: ";
    std::cin >> checked(i1, "the first integer", failure) >>
        checked(i2, "the second integer", failure) >> checked(i3, "the third integer", failure);
    std::cout << "The maximum integer value is: " << maximum(i1, i2, i3) << std::endl;

    double d1 = 0;
    double d2 = 0;
    double d3 = 0;
    std::cout << "\nInput three double values: ";
    std::cin >> checked(d1, "the first double", failure) >>
        checked(d2, "the second double", failure) >> checked(d3, "the third double", failure);
    std::cout << "The maximum double value is: " << maximum(d1, d2, d3) << std::endl;

    char c1 = 0;
    char c2 = 0;
    char c3 = 0;
    std::cout << "\nInput three characters: ";
    std::cin >> checked(c1, "the first character", failure) >>
        checked(c2, "the second character", failure) >> checked(c3, "the third character", failure);
    std::cout << "The maximum character value is: " << maximum(c1, c2, c3) << std::endl;

    return finish(failure);
}
