// abort with a line in the buffer.
#include "seen.h"
#include <cstdio>
#include <cstdlib>

int main()
{
    std::printf("shown\n");
    std::fflush(stdout);
    std::printf("still buffered\n");
    std::abort();
}
