// raise(SIGTERM) with no handler: the program ends by the signal.
#include "seen.h"
#include <csignal>
#include <cstdio>

int main()
{
    std::printf("before the signal\n");
    std::fflush(stdout);
    std::raise(SIGTERM);
    std::printf("never\n");
}
