// Reads its first line a byte at a time and leaves the rest of its input to whoever runs next.
// sweep-input: the program's line\nthe rest, for cat after it\n
#include "seen.h"
#include <unistd.h>

int main()
{
    char byte = 0;
    while (read(0, &byte, 1) == 1 && byte != '\n') {
        ssize_t const written = write(1, &byte, 1);
        (void)written;
    }
    seen("offset of 0: %lld", static_cast<long long>(lseek(0, 0, SEEK_CUR)));
    ssize_t const written = write(1, "\n", 1);
    (void)written;
}
