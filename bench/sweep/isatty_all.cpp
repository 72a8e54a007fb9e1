// isatty and the kind of descriptors 0, 1 and 2.
#include "seen.h"
#include <cstdio>
#include <unistd.h>

int main()
{
    for (int fd = 0; fd < 3; ++fd) {
        seen_fd(fd);
    }
    std::printf("isatty: %d %d %d\n", isatty(0), isatty(1), isatty(2));
}
