// Copies a file of its own to standard output with sendfile, not a write.
#include "seen.h"
#include <cstdio>
#include <cstring>
#include <sys/sendfile.h>

int main()
{
    int const fd = open("source.txt", O_RDWR | O_CREAT | O_TRUNC, 0644);
    char const text[] = "sent by sendfile\n";
    ssize_t const put = write(fd, text, sizeof text - 1);
    (void)put;
    off_t offset = 0;
    ssize_t const sent = sendfile(1, fd, &offset, sizeof text - 1);
    seen("sendfile %zd %s", sent, sent < 0 ? std::strerror(errno) : "");
    close(fd);
    std::printf("after sendfile\n");
}
