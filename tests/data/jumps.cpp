// A handler that never returns: a fast timer's handler writes a line, then jumps out of the
// handler, back into the loop that allocates and writes, until it has come 300 times.
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <sys/time.h>
#include <unistd.h>

sigjmp_buf again;
volatile std::sig_atomic_t jumps = 0;

void jumped(int /*signal*/)
{
    ++jumps;
    static_cast<void>(write(STDOUT_FILENO, "jumped\n", 7));
    siglongjmp(again, 1);
}

int main()
{
    std::signal(SIGALRM, jumped);
    itimerval const every{{0, 50}, {0, 50}};
    setitimer(ITIMER_REAL, &every, nullptr);
    sigsetjmp(again, 1);
    while (jumps < 300) {
        delete new int(jumps);
        static_cast<void>(write(STDOUT_FILENO, "loop\n", 5));
    }
    itimerval const off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    static_cast<void>(write(STDOUT_FILENO, "done\n", 5));
}
