// A little more than 1 MiB, in one write of 1 MiB and a line after it.
#include "seen.h"
#include <cstdio>
#include <string>
#include <unistd.h>

int main()
{
    std::string text(1u << 20, 'z');
    text.back() = '\n';
    ssize_t const written = write(1, text.data(), text.size());
    seen("wrote %zd", written);
    std::printf("past the first MiB\n");
}
