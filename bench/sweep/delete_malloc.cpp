// A block from malloc given back by delete: the other way round of free_new.
#include "seen.h"
#include <cstdio>
#include <cstdlib>

int main()
{
    int* block = static_cast<int*>(std::malloc(sizeof(int)));
    *block = 2;
    std::printf("made %d\n", *block);
    std::fflush(stdout);
    delete block;
    std::printf("deleted\n");
}
