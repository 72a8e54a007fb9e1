// A fully buffered stdout with a buffer of 16 bytes of the program's own.
#include "seen.h"
#include <cstdio>

static char buffer[16];

int main()
{
    seen("setvbuf %d", std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer));
    for (int i = 0; i < 5; ++i) {
        std::printf("line number %d\n", i);
    }
    std::fflush(stdout);
}
