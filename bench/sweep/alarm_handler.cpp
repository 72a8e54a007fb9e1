// alarm with a handler that writes and ends the program while it waits in pause.
#include "seen.h"
#include <csignal>
#include <cstdio>
#include <unistd.h>

static void on_alarm(int)
{
    char const text[] = "alarm rang\n";
    ssize_t const written = write(1, text, sizeof text - 1);
    (void)written;
    _exit(9);
}

int main()
{
    std::signal(SIGALRM, on_alarm);
    std::printf("waiting for the alarm\n");
    std::fflush(stdout);
    alarm(1);
    for (;;) {
        pause();
    }
}
