// freopen of stdout onto a file: the rest of the output goes there.
// sweep-files: reopened.txt
#include "seen.h"
#include <cstdio>

int main()
{
    std::printf("before freopen\n");
    std::fflush(stdout);
    seen("freopen %d", std::freopen("reopened.txt", "w", stdout) != nullptr);
    std::printf("into reopened.txt\n");
}
