// Opens /dev/stdout and writes to it beside std::cout.
#include "seen.h"
#include <cstdio>
#include <cstring>
#include <iostream>

int main()
{
    std::cout << "through cout" << std::endl;
    FILE* out = std::fopen("/dev/stdout", "w");
    seen("fopen %s", out != nullptr ? "ok" : std::strerror(errno));
    if (out != nullptr) {
        std::fputs("through /dev/stdout\n", out);
        std::fclose(out);
    }
    std::cout << "cout again\n";
}
