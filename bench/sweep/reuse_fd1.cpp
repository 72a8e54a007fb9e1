// Closes standard output, then opens a file, which takes descriptor 1: its writes are no output.
// sweep-files: reused.txt
#include "seen.h"
#include <cstdio>
#include <unistd.h>

int main()
{
    std::printf("on the output\n");
    std::fflush(stdout);
    close(1);
    int const fd = open("reused.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    seen("opened as %d", fd);
    std::printf("into reused.txt through stdout\n");
    std::fflush(stdout);
}
