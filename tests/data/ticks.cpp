// A timer whose signal handler writes while the program prints and allocates: the handler's
// writes come at any moment, often while the probe is reporting another call of the same thread.
#include <csignal>
#include <iostream>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

volatile std::sig_atomic_t ticks = 0;

void tick(int /*signal*/)
{
    ++ticks;
    char const text[] = "tick\n";
    static_cast<void>(write(STDOUT_FILENO, text, sizeof text - 1));
}

int main()
{
    struct sigaction action {};
    action.sa_handler = tick;
    action.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &action, nullptr);
    itimerval every{{0, 200}, {0, 200}};
    setitimer(ITIMER_REAL, &every, nullptr);
    std::vector<int> numbers;
    while (ticks < 200) {
        numbers.push_back(static_cast<int>(ticks));
        std::cout << numbers.size() << std::endl;
    }
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    std::cout << "ticked" << std::endl;
}
