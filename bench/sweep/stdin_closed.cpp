// Started with standard input closed; it tries to read it.
// sweep-stdin: closed
#include "seen.h"
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main()
{
    seen_fd(0);
    char byte = 0;
    ssize_t const got = read(0, &byte, 1);
    seen("read %zd %s", got, got < 0 ? std::strerror(errno) : "");
    std::printf("done\n");
}
