// posix_spawn of /bin/echo, which writes to the program's output, and a wait for it.
#include "seen.h"
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

int main()
{
    std::printf("before spawn\n");
    std::fflush(stdout);
    char echo[] = "echo";
    char word[] = "spawned";
    char* arguments[] = {echo, word, nullptr};
    pid_t child = 0;
    int const result = posix_spawn(&child, "/bin/echo", nullptr, nullptr, arguments, environ);
    int status = 0;
    waitpid(child, &status, 0);
    seen("posix_spawn %d exited %d code %d", result, WIFEXITED(status), WEXITSTATUS(status));
    std::printf("after spawn\n");
}
