// A fast timer whose handler writes a line 200 times while the program allocates and writes,
// until the handler has come 20 times.
#include <csignal>
#include <sys/time.h>
#include <unistd.h>

volatile std::sig_atomic_t storms = 0;

void stormed(int /*signal*/)
{
    if (storms == 20) {
        return;
    }
    ++storms;
    for (int i = 0; i < 200; ++i) {
        static_cast<void>(write(STDOUT_FILENO, "tick\n", 5));
    }
}

int main()
{
    struct sigaction action {};
    action.sa_handler = stormed;
    sigaction(SIGALRM, &action, nullptr);
    itimerval const every{{0, 50}, {0, 50}};
    setitimer(ITIMER_REAL, &every, nullptr);
    while (storms < 20) {
        delete new int(storms);
        static_cast<void>(write(STDOUT_FILENO, "loop\n", 5));
    }
    itimerval const off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    static_cast<void>(write(STDOUT_FILENO, "done\n", 5));
}
