// Recursion that takes most of the stack, then a write and an allocation at the bottom.
#include "seen.h"
#include <cstdio>
#include <string>
#include <sys/resource.h>

static int bottom(int depth)
{
    volatile char room[4096];
    room[0] = static_cast<char>(depth);
    if (depth > 0) {
        return bottom(depth - 1) + room[0];
    }
    std::string const text(100, 'd');
    std::printf("at the bottom: %zu\n", text.size());
    std::fflush(stdout);
    return room[0];
}

int main()
{
    rlimit limit{};
    getrlimit(RLIMIT_STACK, &limit);
    rlim_t const stack = limit.rlim_cur == RLIM_INFINITY ? rlim_t{8} << 20 : limit.rlim_cur;
    int const depth = static_cast<int>((stack - (rlim_t{512} << 10)) / 4200);
    seen("depth %d", depth);
    std::printf("%d\n", bottom(depth) != -1);
}
