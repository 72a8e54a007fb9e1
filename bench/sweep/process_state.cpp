// What else a process inherits: limits, umask, no_new_privs, seccomp, tracer, its own group.
#include "seen.h"
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

int main()
{
    int const resources[] = {RLIMIT_NOFILE, RLIMIT_CORE, RLIMIT_AS, RLIMIT_STACK, RLIMIT_CPU};
    for (int resource : resources) {
        struct rlimit limit {};
        getrlimit(resource, &limit);
        // A limit of RLIM_INFINITY prints as the largest 64-bit number, 18446744073709551615.
        seen("rlimit %d: %llu %llu", resource, static_cast<unsigned long long>(limit.rlim_cur),
             static_cast<unsigned long long>(limit.rlim_max));
    }
    // umask tells the old mask only by setting a new one, so 022 stays in force from here on.
    mode_t const mask = umask(022);
    seen("umask %03o", static_cast<unsigned>(mask));
    seen("no_new_privs %d", prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0));
    seen("dumpable %d", prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        // The colon is part of each match, so a line for Seccomp_filters is passed over.
        if (std::strncmp(line, "Seccomp:", 8) == 0 || std::strncmp(line, "TracerPid:", 10) == 0 ||
            std::strncmp(line, "NoNewPrivs:", 11) == 0) {
            // strcspn gives the index of the line end, or the whole length if there is none, so
            // the write stays inside the array.
            line[std::strcspn(line, "\n")] = '\0';
            seen("%s", line);
        }
    }
    if (status != nullptr) {
        std::fclose(status);
    }
    seen("leads its group %d", getpgrp() == getpid());
    std::printf("state listed\n");
}
