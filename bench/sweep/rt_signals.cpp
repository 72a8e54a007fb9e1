// A handler for every real-time signal, each raised once: each must reach the program.
#include "seen.h"
#include <csignal>
#include <cstdio>

// The signal number itself is the index, so the array must reach past SIGRTMAX, which is 64 on
// x86-64 Linux.
static volatile std::sig_atomic_t caught[80];

static void on_signal(int number)
{
    caught[number] = caught[number] + 1;
}

int main()
{
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
        struct sigaction action {};
        action.sa_handler = on_signal;
        seen("sigaction %d: %d", number - SIGRTMIN, sigaction(number, &action, nullptr));
    }
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
        // raise returns only after the handler has run, so every count is complete before the sum
        // below.
        std::raise(number);
    }
    int total = 0;
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
        total += caught[number];
    }
    std::printf("caught %d of %d\n", total, SIGRTMAX - SIGRTMIN + 1);
}
