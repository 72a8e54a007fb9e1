// A program of a learner's own, for explain: it sets a handler of its own for every real-time
// signal, says so if one had an action already, then never ends.
#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {
void handled(int /*signal*/)
{
    static char const said[] = "handled\n";
    static_cast<void>(write(STDOUT_FILENO, said, sizeof said - 1));
}
} // namespace

int main()
{
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        struct sigaction mine {};
        mine.sa_handler = handled;
        sigemptyset(&mine.sa_mask);
        struct sigaction before {};
        if (sigaction(signal, &mine, &before) != 0 || before.sa_handler != SIG_DFL) {
            std::printf("signal %d had an action\n", signal);
        }
    }
    std::printf("set\n");
    std::fflush(stdout);
    for (;;) {
    }
}
