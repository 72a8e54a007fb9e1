// A block from new given back by free, as a learner who mixes C and C++ writes: undefined, and
// harmless with glibc's new, which takes its blocks from malloc.
#include "seen.h"
#include <cstdio>
#include <cstdlib>

int main()
{
    int* block = new int(1);
    std::printf("made %d\n", *block);
    std::fflush(stdout);
    std::free(block);
    std::printf("freed\n");
}
