// A timer whose signal handler allocates while the program writes: the handler's allocations
// come at any moment, often while the probe is reporting a write of the same thread. The
// program itself makes no allocation, and no call of malloc, that a handler could interrupt.
#include <csignal>
#include <cstdio>
#include <sys/time.h>

volatile std::sig_atomic_t ticks = 0;

void tick(int /*signal*/)
{
    ++ticks;
    delete new int(ticks);
}

int main()
{
    // C stdio takes its buffer at the first printf: before the timer, so that no handler can
    // interrupt malloc with a malloc of its own.
    std::printf("start\n");
    std::fflush(stdout);
    struct sigaction action {};
    action.sa_handler = tick;
    action.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &action, nullptr);
    itimerval every{{0, 200}, {0, 200}};
    setitimer(ITIMER_REAL, &every, nullptr);
    while (ticks < 200) {
        std::printf("line\n");
        std::fflush(stdout);
    }
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    std::printf("%d ticks\n", static_cast<int>(ticks));
}
