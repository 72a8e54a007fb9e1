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
    CheckedReads reads(std::cin); // names the first read that fails, at the end of the run

    int i1 = 0;
    int i2 = 0;
    int i3 = 0;
    std::cout << "Input three integer values: ";
    reads.of("integer") >> i1 >> i2 >> i3;
    std::cout << "The maximum integer value is: " << maximum(i1, i2, i3) << std::endl;

    double d1 = 0;
    double d2 = 0;
    double d3 = 0;
    std::cout << "\nInput three double values: ";
    reads.of("double") >> d1 >> d2 >> d3;
    std::cout << "The maximum double value is: " << maximum(d1, d2, d3) << std::endl;

    char c1 = 0;
    char c2 = 0;
    char c3 = 0;
    std::cout << "\nInput three characters: ";
    reads.of("character") >> c1 >> c2 >> c3;
    std::cout << "The maximum character value is: " << maximum(c1, c2, c3) << std::endl;

    return reads.finish();
}
