// A child in a session of its own that writes after its parent has ended.
// sweep-settle: 1.5
#include "seen.h"
#include <cstdio>
#include <unistd.h>

int main()
{
    std::printf("parent first\n");
    std::fflush(stdout);
    if (fork() == 0) {
        setsid();
        usleep(500000);
        std::printf("the session's child, late\n");
        std::fflush(stdout);
        _exit(0);
    }
    std::printf("parent ends\n");
}
