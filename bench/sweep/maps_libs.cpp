// The shared libraries mapped into the program, by name.
#include "seen.h"
#include <cstdio>
#include <set>
#include <string>

int main()
{
    // A library is mapped in several segments, with a line for each; the set keeps its name once.
    std::set<std::string> libraries;
    FILE* maps = std::fopen("/proc/self/maps", "r");
    char line[512];
    while (maps != nullptr && std::fgets(line, sizeof line, maps) != nullptr) {
        std::string const text(line);
        auto const slash = text.rfind('/');
        if (slash != std::string::npos && text.find(".so", slash) != std::string::npos) {
            // The count leaves out the slash and the line end: for /lib/libc.so.6 and its newline,
            // 15 - 4 - 2 gives the 9 characters of libc.so.6.
            libraries.insert(text.substr(slash + 1, text.size() - slash - 2));
        }
    }
    if (maps != nullptr) {
        std::fclose(maps);
    }
    for (auto const& library : libraries) {
        seen("maps %s", library.c_str());
    }
    std::printf("%zu libraries\n", libraries.size());
}
