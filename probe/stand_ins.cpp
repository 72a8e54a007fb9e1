// The allocation probe's stand-ins for the C library's calls that start another process: the
// report says once, before the first, that the program started one, since what a program that
// it starts writes to the same output is that program's, not its own; and for those that
// replace the program with another, before which the report's batch is sent.
#include "probe.h"
#include "probe_report.h"

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#pragma GCC visibility push(hidden)

namespace alloc_probe {

// The program starts another process: said once, before it does.
void started()
{
    outputMoved(true); // another process may write to the output from now on
    static std::atomic<bool> said{false};
    if (reportFd() > 0 && !said.exchange(true)) {
        Lock const lock;
        report(probe::startedLine, std::strlen(probe::startedLine)); // the batch with it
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

// The calls that replace the program with another: the batch of the report goes first, and the
// lock is held until the call is made, so that no other thread adds to it; where the call
// fails, the program goes on. A call made in a signal's handler that interrupted a report
// cannot send it.
namespace {

template <typename Call>
int replacing(Call call)
{
    if (alloc_probe::reportFd() <= 0 || alloc_probe::heldHere()) {
        return call();
    }
    alloc_probe::Lock const lock;
    alloc_probe::reportPending(false);
    alloc_probe::flush();
    return call();
}

// The arguments of execl, execlp and execle, gathered as the C library gathers them for execve:
// under the lock, in a static array, since the probe may allocate nothing.
struct Gathered {
    std::array<char*, 65536> argv{};
    char* const* envp = nullptr;
};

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

// Gathers the arguments from `first` on up to the null that ends them, and with `withEnvironment`
// the environment after it; false where there are more than the array holds, as execve's own
// limit refuses them.
bool gather(Gathered& into, char const* first, va_list arguments, bool withEnvironment)
{
    std::size_t count = 0;
    for (char const* next = first;; next = va_arg(arguments, char const*)) {
        if (count == into.argv.size()) {
            return false;
        }
        into.argv.at(count++) = const_cast<char*>(next); // NOLINT: execve's own type
        if (next == nullptr) {
            break;
        }
    }
    into.envp = withEnvironment ? va_arg(arguments, char* const*) : environ;
    return true;
}

// execl, execlp and execle: gathered, then made as execv, execvp and execve are.
template <typename Call>
int gathered(char const* first, va_list arguments, bool withEnvironment, Call call)
{
    static Gathered held; // under the lock, as `replacing` takes it
    auto const make = [&] {
        if (!gather(held, first, arguments, withEnvironment)) {
            errno = E2BIG;
            return -1;
        }
        return call(held);
    };
    if (alloc_probe::reportFd() <= 0 || alloc_probe::heldHere()) {
        return make();
    }
    return replacing(make);
}

} // namespace

// NOLINTBEGIN(bugprone-easily-swappable-parameters)
// The C library's own variadic calls, their parameters named as its declarations name them.
extern "C" int ALLOC_PROBE_STAND_IN(execl)(char const* path, char const* arg, ...) noexcept
{
    static auto* const real = ALLOC_PROBE_REAL(execv);
    va_list arguments;
    va_start(arguments, arg);
    int const result = gathered(arg, arguments, false,
                                [&](Gathered const& all) { return real(path, all.argv.data()); });
    va_end(arguments);
    return result;
}

extern "C" int ALLOC_PROBE_STAND_IN(execlp)(char const* file, char const* arg, ...) noexcept
{
    static auto* const real = ALLOC_PROBE_REAL(execvp);
    va_list arguments;
    va_start(arguments, arg);
    int const result = gathered(arg, arguments, false,
                                [&](Gathered const& all) { return real(file, all.argv.data()); });
    va_end(arguments);
    return result;
}

extern "C" int ALLOC_PROBE_STAND_IN(execle)(char const* path, char const* arg, ...) noexcept
{
    static auto* const real = ALLOC_PROBE_REAL(execve);
    va_list arguments;
    va_start(arguments, arg);
    int const result = gathered(arg, arguments, true, [&](Gathered const& all) {
        return real(path, all.argv.data(), all.envp);
    });
    va_end(arguments);
    return result;
}
// NOLINTEND(bugprone-easily-swappable-parameters)
