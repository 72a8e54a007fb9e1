// vfork, then exec of /bin/echo in the child, with the parent's line still in the buffer.
#include "seen.h"
#include <cstdio>
#include <sys/wait.h>

int main()
{
    std::printf("buffered in the parent\n");
    pid_t const child = vfork();
    if (child == 0) {
        execl("/bin/echo", "echo", "from the vforked child", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    seen("echo code %d", WEXITSTATUS(status));
    std::printf("parent after\n");
}
