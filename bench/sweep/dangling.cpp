// A reference to a local that has gone, read after another call has used its place.
#include "seen.h"
#include <iostream>

static int const& smallest(int a, int b)
{
    int const result = a < b ? a : b;
    return result;
}

static int other(int x)
{
    volatile int y = x * 3;
    return y;
}

int main()
{
    int const& gone = smallest(4, 7);
    other(11);
    std::cout << "dangling: " << gone << '\n';
}
