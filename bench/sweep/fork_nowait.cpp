// A child that the parent never waits for, writing after a pause while the parent has gone on.
// sweep-settle: 1
#include "seen.h"
#include <cstdio>
#include <unistd.h>

int main()
{
    std::printf("parent first\n");
    std::fflush(stdout);
    if (fork() == 0) {
        usleep(200000);
        std::printf("the child, late\n");
        std::fflush(stdout);
        _exit(0);
    }
    std::printf("parent ends\n");
}
