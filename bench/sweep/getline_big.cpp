// Reads a line longer than any buffer that it meets on the way.
// sweep-input-size: 200000
#include "seen.h"
#include <iostream>
#include <string>

int main()
{
    std::string line;
    std::getline(std::cin, line);
    std::cout << "length " << line.size() << '\n';
}
