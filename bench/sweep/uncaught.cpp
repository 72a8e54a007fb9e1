// An exception that nothing catches.
#include "seen.h"
#include <iostream>
#include <stdexcept>

int main()
{
    std::cout << "throwing" << std::endl;
    throw std::runtime_error("nobody catches this");
}
