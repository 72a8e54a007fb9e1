// Moves standard output to a file with dup2, writes there, and moves it back.
// sweep-files: away.txt
#include "seen.h"
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main()
{
    std::printf("to the output\n");
    std::fflush(stdout);
    int const saved = dup(1);
    int const file = open("away.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, 1);
    close(file);
    std::printf("into the file\n");
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::printf("back on the output\n");
}
