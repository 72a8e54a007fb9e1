// 100,000 small writes, each a line flushed by std::endl.
#include "seen.h"
#include <iostream>

int main()
{
    for (int i = 0; i < 100000; ++i) {
        std::cout << i % 10 << std::endl;
    }
}
