// Reads its input by opening /dev/stdin rather than through descriptor 0.
// sweep-input: read through /dev/stdin\n
#include "seen.h"
#include <cstdio>
#include <cstring>

int main()
{
    FILE* in = std::fopen("/dev/stdin", "r");
    seen("fopen %s", in != nullptr ? "ok" : std::strerror(errno));
    char line[128];
    while (in != nullptr && std::fgets(line, sizeof line, in) != nullptr) {
        std::printf("got: %s", line);
    }
    if (in != nullptr) {
        std::fclose(in);
    }
}
