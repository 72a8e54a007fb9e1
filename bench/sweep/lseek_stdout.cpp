// lseek on standard output: where it stands, and a write after seeking back.
#include "seen.h"
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main()
{
    seen_fd(1);
    seen("offset at start: %lld", static_cast<long long>(lseek(1, 0, SEEK_CUR)));
    char const first[] = "first line\n";
    ssize_t written = write(1, first, sizeof first - 1);
    off_t const now = lseek(1, 0, SEEK_CUR);
    seen("offset after a write: %lld", static_cast<long long>(now));
    off_t const back = lseek(1, 0, SEEK_SET);
    seen("seek back: %lld %s", static_cast<long long>(back),
         back < 0 ? std::strerror(errno) : "ok");
    char const over[] = "FIRST";
    written = write(1, over, sizeof over - 1);
    (void)written;
}
