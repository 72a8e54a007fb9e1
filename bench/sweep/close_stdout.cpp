// Closes standard output, then writes to it: the write fails, and the program says so.
#include "seen.h"
#include <cstdio>
#include <cstring>
#include <iostream>
#include <unistd.h>

int main()
{
    std::cout << "before close" << std::endl;
    seen("close %d", close(1));
    char const text[] = "after close\n";
    ssize_t const written = write(1, text, sizeof text - 1);
    seen("write %zd %s", written, written < 0 ? std::strerror(errno) : "");
    std::cout << "lost" << std::endl;
    seen("cout good %d", std::cout.good());
    return std::cout.good() ? 0 : 2;
}
