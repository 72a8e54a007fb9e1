// What the program sees of its signals: each one's action and whether it is blocked or pending.
#include "seen.h"
#include <csignal>
#include <cstdio>

int main()
{
    sigset_t blocked;
    // With a null new set the call changes nothing and only reads the mask; SIG_BLOCK is then
    // ignored.
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    sigset_t pending;
    sigpending(&pending);
    for (int number = 1; number < NSIG; ++number) {
        struct sigaction action {};
        // A null new action only queries. glibc refuses the numbers it keeps for its own threads,
        // and those are skipped.
        if (sigaction(number, nullptr, &action) != 0) {
            continue;
        }
        char const* kind = action.sa_handler == SIG_DFL   ? "default"
                           : action.sa_handler == SIG_IGN ? "ignored"
                                                          : "handled";
        // Signals in their plain default state are left out, so only departures from it are
        // reported.
        if (action.sa_handler != SIG_DFL || sigismember(&blocked, number) == 1 ||
            sigismember(&pending, number) == 1) {
            seen("signal %d: %s, blocked %d, pending %d", number, kind,
                 sigismember(&blocked, number), sigismember(&pending, number));
        }
    }
    std::printf("signals listed\n");
}
