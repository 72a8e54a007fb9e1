// popen for writing: cat copies what the program sends it to the program's standard output.
#include "seen.h"
#include <cstdio>

int main()
{
    std::printf("before cat\n");
    std::fflush(stdout);
    FILE* pipe = popen("cat", "w");
    if (pipe != nullptr) {
        std::fputs("through cat\n", pipe);
        seen("pclose %d", pclose(pipe));
    }
    std::printf("after cat\n");
}
