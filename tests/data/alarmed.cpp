// Allocates in a loop until a short timer's handler ends the program with exit(), which flushes
// what it printed since and runs the exit handlers from inside the handler.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/time.h>

void ended(int /*signal*/)
{
    std::printf("ended by the timer\n");
    std::exit(0);
}

int main()
{
    std::signal(SIGALRM, ended);
    itimerval const timer{{0, 0}, {0, 2000}};
    setitimer(ITIMER_REAL, &timer, nullptr);
    std::printf("allocating\n");
    std::fflush(stdout);
    for (;;) {
        delete new int(1);
    }
}
