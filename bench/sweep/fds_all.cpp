// Every descriptor that the program holds, as /proc/self/fd lists them, but the listing's own.
#include "seen.h"
#include <cstdio>
#include <cstdlib>
#include <dirent.h>

int main()
{
    DIR* folder = opendir("/proc/self/fd");
    int const own = folder != nullptr ? dirfd(folder) : -1;
    int count = 0;
    while (folder != nullptr) {
        dirent const* entry = readdir(folder);
        if (entry == nullptr) {
            break;
        }
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) {
            continue;
        }
        seen_fd(std::atoi(entry->d_name));
        ++count;
    }
    if (folder != nullptr) {
        closedir(folder);
    }
    std::printf("%d descriptors\n", count);
}
