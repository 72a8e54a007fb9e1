// Reads a line of a file of input, then starts a program that writes: run again, it must read
// the same line.
// sweep-input: the line it reads\nand one that it leaves\n
#include "seen.h"
#include <cstdlib>
#include <iostream>
#include <string>

int main()
{
    std::string line;
    std::getline(std::cin, line);
    std::cout << "read: " << line << std::endl;
    seen("system %d", std::system("echo started"));
}
