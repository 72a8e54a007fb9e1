// maxthree: one generic function, maximum (in maximum.h), serving three types. It reads three
// integers, three doubles and three characters from standard input and prints the largest of
// each three, every result coming from the same template. checked_read.h names a failed read.
#include "checked_read.h"
#include "finish_run.h"
#include "maximum.h"

#include <iostream>

int main(int /*argc*/, char* /*argv*/[])
{
    finishWhenMemoryRunsOut("maxthree");
    FirstFailure failure; // the first read of the run that failed, if any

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

    return finishAfterReads(failure);
}
