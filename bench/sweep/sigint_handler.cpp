// SIGINT caught by a handler that sets a flag; the program goes on and says so.
#include "seen.h"
#include <csignal>
#include <cstdio>

static volatile std::sig_atomic_t caught = 0;

int main()
{
    std::signal(SIGINT, [](int) { caught = 1; });
    std::raise(SIGINT);
    std::printf("caught %d\n", static_cast<int>(caught));
}
