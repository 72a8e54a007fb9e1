// Reads all of a piped input, then starts a program that writes: run again, it must read it all.
// sweep-stdin: pipe
// sweep-input: piped one\npiped two\n
#include "seen.h"
#include <cstdlib>
#include <iostream>
#include <string>

int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        std::cout << "read: " << line << '\n';
    }
    std::cout.flush();
    seen("system %d", std::system("echo started"));
}
