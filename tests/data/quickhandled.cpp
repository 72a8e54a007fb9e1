// Ends by quick_exit, whose handler writes before the process ends; C stdio's buffer is never
// flushed.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
void handler()
{
    char const text[] = "handled\n";
    static_cast<void>(write(STDOUT_FILENO, text, sizeof text - 1));
}
} // namespace

int main()
{
    std::at_quick_exit(handler);
    std::printf("lost\n");
    std::quick_exit(5);
}
