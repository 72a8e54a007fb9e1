// new[] released by delete, and new by delete[] of a type that needs no destructor.
#include "seen.h"
#include <iostream>

int main()
{
    int* many = new int[10];
    many[0] = 1;
    delete many;
    int* one = new int(5);
    std::cout << "one is " << *one << '\n';
    delete[] one;
    std::cout << "survived\n";
}
