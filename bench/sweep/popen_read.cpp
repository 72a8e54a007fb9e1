// popen for reading: the child's output goes into a pipe, and the program prints what it got.
#include "seen.h"
#include <cstdio>

int main()
{
    FILE* pipe = popen("echo piped; echo twice", "r");
    char line[128];
    int lines = 0;
    while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
        std::printf("got: %s", line);
        ++lines;
    }
    seen("lines %d pclose %d", lines, pipe != nullptr ? pclose(pipe) : -1);
}
