// The program replaces itself with /bin/echo after a flushed line.
#include "seen.h"
#include <cstdio>
#include <cstring>

int main()
{
    std::printf("before exec\n");
    std::fflush(stdout);
    execl("/bin/echo", "echo", "from", "echo", static_cast<char*>(nullptr));
    seen("execl failed: %s", std::strerror(errno));
    return 1;
}
