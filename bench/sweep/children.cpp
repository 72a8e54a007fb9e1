// Asks for children that it never made, and for its parent's liveness, before and after a fork.
#include "seen.h"
#include <cstdio>
#include <cstring>
#include <sys/wait.h>

int main()
{
    pid_t const none = waitpid(-1, nullptr, WNOHANG);
    seen("waitpid before any child: %d %s", none, none < 0 ? std::strerror(errno) : "");
    pid_t const child = fork();
    if (child == 0) {
        _exit(0);
    }
    int status = 0;
    pid_t const waited = wait(&status);
    seen("waited for my child %d, code %d", waited == child, WEXITSTATUS(status));
    pid_t const after = waitpid(-1, nullptr, WNOHANG);
    seen("waitpid after: %d %s", after, after < 0 ? std::strerror(errno) : "");
    std::printf("children counted\n");
}
