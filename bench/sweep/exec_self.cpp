// The program replaces itself with itself, once, given an argument that says so.
#include "seen.h"
#include <cstdio>
#include <cstring>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "again") == 0) {
        std::cout << "the second image\n";
        return 4;
    }
    std::cout << "the first image" << std::endl;
    std::cout << "lost in the buffer\n";
    char again[] = "again";
    char* arguments[] = {argv[0], again, nullptr};
    execv("/proc/self/exe", arguments);
    seen("execv failed: %s", std::strerror(errno));
    return 1;
}
