// An unbuffered stdout: each printf is a write of its own.
#include "seen.h"
#include <cstdio>

int main()
{
    seen("setvbuf %d", std::setvbuf(stdout, nullptr, _IONBF, 0));
    for (int i = 0; i < 3; ++i) {
        std::printf("unbuffered %d\n", i);
    }
    std::fputs("no line end", stdout);
}
