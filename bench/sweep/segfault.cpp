// A write through a null pointer, after a flushed line.
#include "seen.h"
#include <iostream>

int main()
{
    std::cout << "about to crash" << std::endl;
    int* volatile pointer = nullptr;
    *pointer = 1;
    std::cout << "never\n";
}
