// Standard input from /dev/null: std::cin meets its end at once.
// sweep-stdin: null
#include "seen.h"
#include <iostream>

int main()
{
    seen_fd(0);
    int value = 0;
    std::cin >> value;
    std::cout << "eof " << std::cin.eof() << " fail " << std::cin.fail() << '\n';
}
