// squarecall: the two ways of handing an int to a function. squareByValue gets a copy, so the
// caller's x keeps its value; squareByReference gets the caller's z itself and squares it.
#include "finish_run.h"

#include <iostream>

int squareByValue(int number);
void squareByReference(int& numberRef);

int main(int /*argc*/, char* /*argv*/[])
{
    int x = 2;
    int z = 4;

    std::cout << "x = " << x << " before squareByValue\n";
    std::cout << "Value returned by squareByValue: " << squareByValue(x) << std::endl;
    std::cout << "x = " << x << " after squareByValue\n" << std::endl;

    std::cout << "z = " << z << " before squareByReference\n";
    squareByReference(z);
    std::cout << "z = " << z << " after squareByReference\n";

    // Nothing in the script flushes the last two lines. To a file or a pipe they go out only with
    // the flush at the end; on a terminal, C stdio writes each line as it ends.
    return finishRun("squarecall");
}

// Squares its own copy of the argument; the caller's variable is untouched.
int squareByValue(int number)
{
    number *= number;
    return number;
}

// Squares the caller's variable in place, through the reference.
void squareByReference(int& numberRef)
{
    numberRef *= numberRef;
}
