// Reads one line with read(2), then lets cat, through system, read the rest of the same input.
// sweep-input: for the program\nfor cat\nand cat again\n
#include "seen.h"
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main()
{
    char byte = 0;
    int got = 0;
    while (read(0, &byte, 1) == 1) {
        ++got;
        ssize_t const written = write(1, &byte, 1);
        (void)written;
        if (byte == '\n') {
            break;
        }
    }
    seen("read %d bytes", got);
    int const status = std::system("cat");
    seen("cat %d", status);
    std::printf("the program ends\n");
}
