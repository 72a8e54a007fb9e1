// Ends by _exit, which flushes nothing: its second line, still in C stdio's buffer, is lost.
#include <cstdio>
#include <unistd.h>

int main()
{
    std::printf("bye\n");
    std::fflush(stdout);
    std::printf("lost\n");
    static_cast<void>(new int(3));
    _exit(3);
}
