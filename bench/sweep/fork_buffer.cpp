// A fork with C stdio's buffer still full: both processes flush a copy of it at exit.
#include "seen.h"
#include <cstdio>
#include <sys/wait.h>

int main()
{
    std::printf("written once, printed twice\n");
    pid_t const child = fork();
    if (child == 0) {
        std::printf("child's own line\n");
        return 0;
    }
    waitpid(child, nullptr, 0);
    std::printf("parent's own line\n");
}
