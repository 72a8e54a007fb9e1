// Reads lines until the end of input, whose last line has no line end.
// sweep-input: alpha\nbeta\n\ngamma
#include "seen.h"
#include <iostream>
#include <string>

int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        std::cout << "[" << line << "]" << std::endl;
    }
}
