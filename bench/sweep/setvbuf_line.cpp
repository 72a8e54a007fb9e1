// A line-buffered stdout into a file: a write at each line end, none for a part line.
#include "seen.h"
#include <cstdio>

int main()
{
    seen("setvbuf %d", std::setvbuf(stdout, nullptr, _IOLBF, 0));
    std::printf("part ");
    std::printf("line one\n");
    std::printf("line two\nand a part");
    std::printf(" of line three\n");
}
