// Writes to descriptor 3, which the caller opened (3>log), and reports the descriptors it has.
// sweep-fd3: log
// sweep-files: log
#include "seen.h"
#include <cstdio>
#include <unistd.h>

int main()
{
    for (int fd = 0; fd < 8; ++fd) {
        seen_fd(fd);
    }
    char const text[] = "to the log\n";
    ssize_t const written = write(3, text, sizeof text - 1);
    seen("write to 3: %zd", written);
    std::printf("to the output\n");
}
