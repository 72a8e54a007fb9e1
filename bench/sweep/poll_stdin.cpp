// Asks with poll whether its input is ready before it reads it, from a pipe.
// sweep-stdin: pipe
// sweep-input: ready\n
#include "seen.h"
#include <cstdio>
#include <poll.h>

int main()
{
    pollfd wanted{0, POLLIN, 0};
    int const ready = poll(&wanted, 1, 2000);
    seen("poll %d, readable %d", ready, (wanted.revents & POLLIN) != 0);
    char line[64];
    if (std::fgets(line, sizeof line, stdin) != nullptr) {
        std::printf("got: %s", line);
    }
}
