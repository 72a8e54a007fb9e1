// Writes into a pipe whose reader has gone: SIGPIPE ignored, so the write fails with EPIPE.
#include "seen.h"
#include <csignal>
#include <cstdio>
#include <cstring>

int main()
{
    std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    seen("pipe %d", pipe(ends));
    close(ends[0]);
    ssize_t const written = write(ends[1], "x", 1);
    seen("write %zd %s", written, written < 0 ? std::strerror(errno) : "");
    std::printf("after the broken pipe\n");
}
