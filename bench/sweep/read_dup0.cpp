// Reads its input through a copy of descriptor 0.
// sweep-input: through a copy\nof descriptor zero\n
#include "seen.h"
#include <cstdio>
#include <unistd.h>

int main()
{
    int const copy = dup(0);
    seen("dup %d", copy);
    char buffer[8];
    ssize_t got = 0;
    size_t total = 0;
    while ((got = read(copy, buffer, sizeof buffer)) > 0) {
        total += static_cast<size_t>(got);
        ssize_t const written = write(1, buffer, static_cast<size_t>(got));
        (void)written;
    }
    seen("read %zu bytes, last %zd", total, got);
}
