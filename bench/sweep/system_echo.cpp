// std::system: the shell and echo write to the program's own output.
#include "seen.h"
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

int main()
{
    std::printf("before system\n");
    std::fflush(stdout);
    int const status = std::system("echo from the shell; exit 3");
    seen("system status exited %d code %d", WIFEXITED(status), WEXITSTATUS(status));
    std::printf("after system\n");
}
