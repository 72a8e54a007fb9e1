// Given input that it never reads; it says where the input's offset stands.
// sweep-input: input that nobody reads\n
#include "seen.h"
#include <cstdio>
#include <unistd.h>

int main()
{
    seen_fd(0);
    seen("offset of 0: %lld", static_cast<long long>(lseek(0, 0, SEEK_CUR)));
    std::printf("read nothing\n");
}
