// scopetour: five variables all named x, and which of them each statement sees: a global, the
// locals of two nested blocks in main, an automatic local made anew at every call, and a static
// local that keeps its value from one call to the next.
#include "finish_run.h"

#include <iostream>

int x = 1; // the global x, seen wherever no local x hides it

void useLocal();
void useStaticLocal();
void useGlobal();

int main(int /*argc*/, char* /*argv*/[])
{
    std::cout << "global x in main is " << x << std::endl;

    int x = 5; // hides the global x from here to the end of main
    std::cout << "local x in main's outer scope is " << x << std::endl;

    {
        int x = 7; // hides the outer x within this block only
        std::cout << "local x in main's inner scope is " << x << std::endl;
    }

    std::cout << "local x in main's outer scope is " << x << std::endl;

    useLocal();
    useStaticLocal();
    useGlobal();
    useLocal();
    useStaticLocal();
    useGlobal();

    std::cout << "\nlocal x in main is " << x << std::endl;

    return finishRun("scopetour");
}

// Its x is automatic: made with 25 at every call, gone when the call returns.
void useLocal()
{
    int x = 25;

    std::cout << "\nlocal x is " << x << " on entering useLocal" << std::endl;
    ++x;
    std::cout << "local x is " << x << " on exiting useLocal" << std::endl;
}

// Its x is static: it holds 50 from the start of the program and keeps each call's change.
void useStaticLocal()
{
    static int x = 50;

    std::cout << "\nlocal static x is " << x << " on entering useStaticLocal" << std::endl;
    ++x;
    std::cout << "local static x is " << x << " on exiting useStaticLocal" << std::endl;
}

// It declares no x of its own, so x here is the global one.
void useGlobal()
{
    std::cout << "\nglobal x is " << x << " on entering useGlobal" << std::endl;
    x *= 10;
    std::cout << "global x is " << x << " on exiting useGlobal" << std::endl;
}
