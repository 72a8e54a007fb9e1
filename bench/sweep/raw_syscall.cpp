// A write made by syscall(SYS_write) and by inline code, not through the C library's write.
#include "seen.h"
#include <cstdio>
#include <sys/syscall.h>
#include <unistd.h>

int main()
{
    std::printf("through printf\n");
    std::fflush(stdout);
    char const text[] = "through syscall\n";
    seen("syscall %ld", syscall(SYS_write, 1, text, sizeof text - 1));
    std::printf("printf again\n");
}
