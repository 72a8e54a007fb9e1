// SIGKILL sent to itself, which no handler can take, with a line in the buffer.
#include "seen.h"
#include <csignal>
#include <cstdio>

int main()
{
    std::printf("flushed\n");
    std::fflush(stdout);
    std::printf("lost with the process\n");
    std::raise(SIGKILL);
}
