// Standard output made line-buffered: each line goes out as it ends, a part of one waits.
#include <cstdio>
#include <memory>

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("one line\n");
    std::printf("half ");
    auto block = std::make_unique<int>(1);
    std::printf("and its end\n");
}
