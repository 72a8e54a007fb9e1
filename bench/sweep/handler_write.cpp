// A signal handler that writes, for a signal the program sends itself.
#include "seen.h"
#include <csignal>
#include <cstdio>
#include <unistd.h>

static void on_usr1(int)
{
    char const text[] = "in the handler\n";
    ssize_t const written = write(1, text, sizeof text - 1);
    (void)written;
}

int main()
{
    struct sigaction action {};
    action.sa_handler = on_usr1;
    sigemptyset(&action.sa_mask);
    seen("sigaction %d", sigaction(SIGUSR1, &action, nullptr));
    std::printf("before kill\n");
    std::fflush(stdout);
    seen("kill %d", kill(getpid(), SIGUSR1));
    std::printf("after the handler\n");
}
