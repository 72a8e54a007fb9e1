// pwrite to standard output at offset 0, over what it wrote first.
#include "seen.h"
#include <cstring>
#include <unistd.h>

int main()
{
    char const first[] = "AAAAAAAAAA\n";
    ssize_t written = write(1, first, sizeof first - 1);
    char const over[] = "bb";
    ssize_t const put = pwrite(1, over, sizeof over - 1, 0);
    seen("pwrite %zd %s", put, put < 0 ? std::strerror(errno) : "ok");
    char const last[] = "end\n";
    written = write(1, last, sizeof last - 1);
    (void)written;
}
