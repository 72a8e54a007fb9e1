// The allocation probe's stand-ins for the C library's calls that start another process: the
// report says once, before the first, that the program started one, since what a program that
// it starts writes to the same output is that program's, not its own.
#include "probe.h"
#include "probe_report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#pragma GCC visibility push(hidden)

namespace alloc_probe {

// The program starts another process: said once, before it does.
void started()
{
    static std::atomic<bool> said{false};
    if (reportFd() > 0 && !said.exchange(true)) {
        Lock const lock;
        report(probe::startedLine, std::strlen(probe::startedLine));
    }
}

} // namespace alloc_probe

#pragma GCC visibility pop

using alloc_probe::started;

// The calls that start another process, each said before it is made.
extern "C" pid_t ALLOC_PROBE_STAND_IN(fork)() noexcept
{
    started();
    static auto* const real = ALLOC_PROBE_REAL(fork);
    return real();
}

extern "C" int ALLOC_PROBE_STAND_IN(system)(char const* command)
{
    started();
    static auto* const real = ALLOC_PROBE_REAL(system);
    return real(command);
}

extern "C" FILE* ALLOC_PROBE_STAND_IN(popen)(char const* command, char const* modes)
{
    started();
    static auto* const real = ALLOC_PROBE_REAL(popen);
    return real(command, modes);
}

// The parameters are named as the C library's own declarations name them.
extern "C" int ALLOC_PROBE_STAND_IN(posix_spawn)(pid_t* pid, char const* path,
                                                 posix_spawn_file_actions_t const* file_actions,
                                                 posix_spawnattr_t const* attrp, char* const argv[],
                                                 char* const envp[])
{
    started();
    static auto* const real = ALLOC_PROBE_REAL(posix_spawn);
    return real(pid, path, file_actions, attrp, argv, envp);
}

extern "C" int ALLOC_PROBE_STAND_IN(posix_spawnp)(pid_t* pid, char const* file,
                                                  posix_spawn_file_actions_t const* file_actions,
                                                  posix_spawnattr_t const* attrp,
                                                  char* const argv[], char* const envp[])
{
    started();
    static auto* const real = ALLOC_PROBE_REAL(posix_spawnp);
    return real(pid, file, file_actions, attrp, argv, envp);
}
