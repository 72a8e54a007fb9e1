// A handler of its own for SIGSYS, which it raises: the handler must run, as in a plain run.
#include "seen.h"
#include <csignal>
#include <cstdio>
#include <unistd.h>

static void on_sigsys(int number)
{
    char const text[] = "caught SIGSYS\n";
    ssize_t const written = write(1, text, sizeof text - 1);
    (void)written;
    (void)number;
}

int main()
{
    struct sigaction action {};
    action.sa_handler = on_sigsys;
    seen("sigaction %d", sigaction(SIGSYS, &action, nullptr));
    struct sigaction asked {};
    sigaction(SIGSYS, nullptr, &asked);
    seen("handler is mine %d", asked.sa_handler == on_sigsys);
    std::raise(SIGSYS);
    std::printf("after SIGSYS\n");
}
