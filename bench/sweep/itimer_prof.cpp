// A profiling timer whose signal lands again and again while the program writes and allocates.
#include "seen.h"
#include <csignal>
#include <iostream>
#include <string>
#include <sys/time.h>

static volatile std::sig_atomic_t ticks = 0;

int main()
{
    std::signal(SIGPROF, [](int) { ticks = ticks + 1; });
    itimerval timer{{0, 1000}, {0, 1000}};
    seen("setitimer %d", setitimer(ITIMER_PROF, &timer, nullptr));
    long total = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string const text(64, static_cast<char>('a' + i % 26));
        total += static_cast<long>(text.size());
        std::cout << text.substr(0, 8) << std::endl;
    }
    itimerval const off{};
    setitimer(ITIMER_PROF, &off, nullptr);
    std::cout << "total " << total << '\n';
}
