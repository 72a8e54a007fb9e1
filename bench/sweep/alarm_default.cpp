// alarm with no handler: SIGALRM ends the program as it sleeps.
#include "seen.h"
#include <cstdio>
#include <unistd.h>

int main()
{
    std::printf("waiting\n");
    std::fflush(stdout);
    alarm(1);
    sleep(5);
    std::printf("never\n");
}
