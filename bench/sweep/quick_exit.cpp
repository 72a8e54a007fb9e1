// quick_exit: a handler of at_quick_exit writes, and nothing flushes C stdio's buffer.
#include "seen.h"
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

static void handler()
{
    char const text[] = "quick exit handler\n";
    ssize_t const written = write(1, text, sizeof text - 1);
    (void)written;
}

int main()
{
    std::at_quick_exit(handler);
    std::printf("buffered, then lost\n");
    std::quick_exit(5);
}
