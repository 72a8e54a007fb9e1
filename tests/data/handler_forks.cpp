// Forks from a signal handler that may interrupt the probe's report: a profiling timer fires
// every 200 microseconds of the program's own time while it allocates without end, and its
// handler, set by sigset (which the C library sets through its own sigaction, not the one that a
// program calls), forks a child that allocates a block, releases it and ends by _exit, then
// waits for it. After the given number of children (100 by default) it says how many ended well.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

// sigset is old, and still in the C library: the one way in it to set a handler that is not
// sigaction or signal.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

volatile sig_atomic_t forked = 0;
volatile sig_atomic_t ended = 0;

void onTick(int /*signal*/)
{
    pid_t const child = fork();
    if (child == 0) {
        int* volatile block = new int(1); // volatile: the pair may not be left out
        delete block;
        _exit(0);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
        WEXITSTATUS(status) == 0) {
        ++ended;
    }
    ++forked;
}

} // namespace

int main(int argc, char** argv)
{
    int const children = argc > 1 ? std::atoi(argv[1]) : 100;
    sigset(SIGPROF, onTick);
    itimerval every{};
    every.it_interval.tv_usec = 200;
    every.it_value.tv_usec = 200;
    setitimer(ITIMER_PROF, &every, nullptr);
    while (forked < children) {
        int* volatile block = new int(0);
        delete block;
    }
    every = itimerval{};
    setitimer(ITIMER_PROF, &every, nullptr);
    std::printf("%d children ended\n", static_cast<int>(ended));
}
