// What the C library says of the blocks that new gives: their usable size and alignment.
#include "seen.h"
#include <cstdint>
#include <cstdio>
#include <malloc.h>

int main()
{
    char* small = new char[10];
    double* eight = new double[8];
    std::printf("usable %zu %zu\n", malloc_usable_size(small), malloc_usable_size(eight));
    std::printf("aligned to 16: %d %d\n", reinterpret_cast<std::uintptr_t>(small) % 16 == 0,
                reinterpret_cast<std::uintptr_t>(eight) % 16 == 0);
    delete[] small;
    delete[] eight;
}
