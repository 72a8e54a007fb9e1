// fork without exec, a write in each process; the parent waits and reports its child's status.
#include "seen.h"
#include <cstdio>
#include <sys/wait.h>

int main()
{
    std::printf("before the fork\n");
    std::fflush(stdout);
    pid_t const child = fork();
    if (child == 0) {
        std::printf("in the child\n");
        std::fflush(stdout);
        _exit(7);
    }
    int status = 0;
    waitpid(child, &status, 0);
    seen("child exited %d status %d", WIFEXITED(status), WEXITSTATUS(status));
    std::printf("in the parent after the child\n");
}
