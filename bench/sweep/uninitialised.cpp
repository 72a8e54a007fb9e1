// Prints a variable that was never set: undefined behaviour, as a learner meets it.
#include "seen.h"
#include <iostream>

static int noisy()
{
    volatile int spill[16];
    for (int i = 0; i < 16; ++i) {
        spill[i] = 1000 + i;
    }
    return spill[3];
}

static int unset()
{
    int value;
    return value;
}

int main()
{
    noisy();
    std::cout << "value: " << unset() << '\n';
}
