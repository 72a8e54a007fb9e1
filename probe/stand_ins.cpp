// The allocation probe's stand-ins for the C library's calls that start another process: the
// report says once, before the first, that the program started another program, since what that
// program writes to the same output is its own, not the program's; a forked child is the same
// program until it replaces itself with another. And for those that replace the program with
// another, before which the report's batch is sent.
#include "probe.h"
#include "probe_report.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#pragma GCC visibility push(hidden)

namespace alloc_probe {

std::atomic<bool> said{false};

// The program starts another program: said once, before it does.
void started()
{
    if (reportFd() > 0 && !said.exchange(true)) {
        Lock const lock;
        report(probe::startedLine, std::strlen(probe::startedLine)); // the batch with it
    }
}

} // namespace alloc_probe

#pragma GCC visibility pop

using alloc_probe::started;

// The calls that start another program, each said before it is made.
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

// The calls that replace the program with another: the batch of the report goes first, and the
// lock is held until the call is made, so that no other thread adds to it; where the call
// fails, the program goes on. A call made in a signal's handler that interrupted a report
// cannot send it, nor one made by a child that shares the parent's memory, as after vfork,
// which would leave the parent's lock held for good.
namespace {

bool mayReport()
{
    return alloc_probe::reportFd() > 0 && !alloc_probe::heldHere() &&
           static_cast<long>(getpid()) == alloc_probe::processId();
}

template <typename Call>
int replacing(Call call)
{
    if (!mayReport()) {
        return call();
    }
    alloc_probe::Lock const lock;
    alloc_probe::reportPending(false);
    // A forked child that replaces itself starts another program; the program's own process
    // that does so ends its report here.
    if (alloc_probe::processId() != alloc_probe::startedAs && !alloc_probe::said.exchange(true)) {
        alloc_probe::batch(probe::startedLine, std::strlen(probe::startedLine));
    }
    alloc_probe::flush();
    return call();
}

} // namespace

// The parameters are named as the C library's own declarations name them.
extern "C" int ALLOC_PROBE_STAND_IN(execve)(char const* path, char* const argv[],
                                            char* const envp[]) noexcept
{
    static auto* const real = ALLOC_PROBE_REAL(execve);
    return replacing([&] { return real(path, argv, envp); });
}

extern "C" int ALLOC_PROBE_STAND_IN(execv)(char const* path, char* const argv[]) noexcept
{
    static auto* const real = ALLOC_PROBE_REAL(execv);
    return replacing([&] { return real(path, argv); });
}

extern "C" int ALLOC_PROBE_STAND_IN(execvp)(char const* file, char* const argv[]) noexcept
{
    static auto* const real = ALLOC_PROBE_REAL(execvp);
    return replacing([&] { return real(file, argv); });
}

extern "C" int ALLOC_PROBE_STAND_IN(execvpe)(char const* file, char* const argv[],
                                             char* const envp[]) noexcept
{
    static auto* const real = ALLOC_PROBE_REAL(execvpe);
    return replacing([&] { return real(file, argv, envp); });
}

extern "C" int ALLOC_PROBE_STAND_IN(fexecve)(int fd, char* const argv[],
                                             char* const envp[]) noexcept
{
    static auto* const real = ALLOC_PROBE_REAL(fexecve);
    return replacing([&] { return real(fd, argv, envp); });
}

namespace {

// The arguments of execl, execlp and execle, from `first` on, up to the null that ends them.
std::size_t countArguments(char const* first, va_list arguments)
{
    va_list counted;
    va_copy(counted, arguments);
    std::size_t count = 0;
    for (char const* next = first; next != nullptr; next = va_arg(counted, char const*)) {
        ++count;
    }
    va_end(counted);
    return count;
}

// Puts them into `argv`, which has room for them and the null after them, as execve takes them;
// and gives what follows the null where `withEnvironment`, execle's environment, else the
// process's own.
char* const* gatherArguments(char** argv, char const* first, va_list arguments,
                             bool withEnvironment)
{
    std::size_t at = 0;
    for (char const* next = first; next != nullptr; next = va_arg(arguments, char const*)) {
        argv[at++] = const_cast<char*>(next); // NOLINT: execve's own types, in the room made
    }
    argv[at] = nullptr; // NOLINT: likewise
    return withEnvironment ? va_arg(arguments, char* const*) : environ;
}

} // namespace

// NOLINTBEGIN(bugprone-easily-swappable-parameters)
// The C library's own variadic calls, their parameters named as its declarations name them, and
// their arguments kept on the stack, as the library's own keep them.
extern "C" int ALLOC_PROBE_STAND_IN(execl)(char const* path, char const* arg, ...) noexcept
{
    static auto* const real = ALLOC_PROBE_REAL(execv);
    va_list arguments;
    va_start(arguments, arg);
    auto** const argv =
        static_cast<char**>(__builtin_alloca((countArguments(arg, arguments) + 1) * sizeof(char*)));
    static_cast<void>(gatherArguments(argv, arg, arguments, false));
    va_end(arguments);
    return replacing([&] { return real(path, argv); });
}

extern "C" int ALLOC_PROBE_STAND_IN(execlp)(char const* file, char const* arg, ...) noexcept
{
    static auto* const real = ALLOC_PROBE_REAL(execvp);
    va_list arguments;
    va_start(arguments, arg);
    auto** const argv =
        static_cast<char**>(__builtin_alloca((countArguments(arg, arguments) + 1) * sizeof(char*)));
    static_cast<void>(gatherArguments(argv, arg, arguments, false));
    va_end(arguments);
    return replacing([&] { return real(file, argv); });
}

extern "C" int ALLOC_PROBE_STAND_IN(execle)(char const* path, char const* arg, ...) noexcept
{
    static auto* const real = ALLOC_PROBE_REAL(execve);
    va_list arguments;
    va_start(arguments, arg);
    auto** const argv =
        static_cast<char**>(__builtin_alloca((countArguments(arg, arguments) + 1) * sizeof(char*)));
    char* const* const envp = gatherArguments(argv, arg, arguments, true);
    va_end(arguments);
    return replacing([&] { return real(path, argv, envp); });
}

// NOLINTEND(bugprone-easily-swappable-parameters)
