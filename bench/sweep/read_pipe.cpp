// Reads its whole standard input, a pipe, and says what it got.
// sweep-stdin: pipe
// sweep-input: first line\nsecond line\nthird, without an end
#include "seen.h"
#include <iostream>
#include <string>

int main()
{
    seen_fd(0);
    std::string line;
    int lines = 0;
    while (std::getline(std::cin, line)) {
        std::cout << ++lines << ": " << line << '\n';
    }
    seen("eof %d", std::cin.eof());
}
