// std::unitbuf: each output operation flushes std::cout.
#include "seen.h"
#include <iostream>

int main()
{
    std::cout << std::unitbuf << "one " << 2 << " three\n";
    std::cout << std::nounitbuf << "buffered again\n";
}
