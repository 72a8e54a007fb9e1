// Reads its first line, seeks its input back to the start, and reads it again.
// sweep-input: once\ntwice\n
#include "seen.h"
#include <cstdio>

int main()
{
    char line[64];
    if (std::fgets(line, sizeof line, stdin) != nullptr) {
        std::printf("first: %s", line);
    }
    seen("rewind %d", std::fseek(stdin, 0, SEEK_SET));
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        std::printf("again: %s", line);
    }
}
