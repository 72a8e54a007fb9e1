// A program of a learner's own, for explain: it compiles with a warning that the compiler gives
// by default (a function that can end without a return), one of -Wall's (an unused variable) and
// one of -Wextra's (an unused parameter), and prints the GREETING that its build defines, or
// "hello".
#include <iostream>

#ifndef GREETING
#define GREETING "hello"
#endif

int sign(int x, int base)
{
    if (x > 0) {
        return 1;
    }
    if (x < 0) {
        return -1;
    }
}

int main()
{
    int unused = 0;
    std::cout << GREETING << ' ' << sign(5, 10) << std::endl;
}
