// A forked child that replaces itself with the program again, while the parent waits.
#include "seen.h"
#include <cstdio>
#include <cstring>
#include <sys/wait.h>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "child") == 0) {
        std::printf("the child's new image\n");
        return 6;
    }
    std::printf("parent before the fork\n");
    std::fflush(stdout);
    pid_t const child = fork();
    if (child == 0) {
        char word[] = "child";
        char* arguments[] = {argv[0], word, nullptr};
        execv("/proc/self/exe", arguments);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    seen("child code %d", WEXITSTATUS(status));
    std::printf("parent after the child\n");
}
