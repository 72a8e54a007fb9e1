// A timer whose signal handler writes, or allocates, while the program prints: the handler's
// calls and allocations come at any moment, often while the probe is reporting another of the
// same thread. `ticks writes`: the handler writes while the program prints with std::cout and
// allocates; `ticks allocates`: the handler allocates while the program writes with printf,
// making no allocation, nor call of malloc, that a handler could interrupt.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

volatile std::sig_atomic_t ticks = 0;

// Writes 200 ticks, however many times the timer comes before it is turned off.
void writes(int /*signal*/)
{
    if (ticks == 200) {
        return;
    }
    ++ticks;
    char const text[] = "tick\n";
    static_cast<void>(write(STDOUT_FILENO, text, sizeof text - 1));
}

void allocates(int /*signal*/)
{
    ++ticks;
    delete new int(ticks);
}

int main(int argc, char** argv)
{
    bool const allocating = argc == 2 && std::strcmp(argv[1], "allocates") == 0;
    // C stdio takes its buffer at the first printf: before the timer, so that no handler can
    // interrupt malloc with a malloc of its own.
    std::printf("start\n");
    std::fflush(stdout);
    struct sigaction action {};
    action.sa_handler = allocating ? allocates : writes;
    action.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &action, nullptr);
    itimerval every{{0, 200}, {0, 200}};
    setitimer(ITIMER_REAL, &every, nullptr);
    std::vector<int> numbers;
    while (ticks < 200) {
        if (allocating) {
            std::printf("line\n");
            std::fflush(stdout);
        } else {
            numbers.push_back(static_cast<int>(ticks));
            std::cout << numbers.size() << std::endl;
        }
    }
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    std::printf("ticked\n");
}
