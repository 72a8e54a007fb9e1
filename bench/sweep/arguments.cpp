// Prints its arguments, which look like explain's own options.
// sweep-args: --help|--json|-|--|two words||--timeout=1
#include "seen.h"
#include <cstdio>

int main(int argc, char** argv)
{
    std::printf("argc %d\n", argc);
    for (int i = 1; i < argc; ++i) {
        std::printf("[%s]\n", argv[i]);
    }
}
