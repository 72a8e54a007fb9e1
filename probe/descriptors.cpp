// The report's descriptor kept through the program's own closes and dups: a program that closes
// every descriptor above standard error, or dups one onto the number that the report has, sees
// what it sees in a plain run, where that number is free, and the report goes on. Such calls
// from the C library trap, as the writes do, by a filter of their own on the report's number.
#include "probe.h"

#ifdef ALLOC_PROBE_CATCHES_CALLS
#include <cerrno>

#include <fcntl.h>
#include <linux/close_range.h>
#include <linux/seccomp.h>
#include <sys/syscall.h>

#pragma GCC visibility push(hidden)

namespace alloc_probe {

namespace {

Code libraryCode;

// A filter that traps, from the C library's code, a close of `fd`, a close_range over it that
// closes, and a dup2 or dup3 onto it or from it.
bool trapCallsOn(int fd)
{
    Filter program{};
    std::size_t size = 0;
    auto const add = [&](sock_filter instruction) { program.at(size++) = instruction; };
    auto const lower = [](std::size_t offset) { return static_cast<std::uint32_t>(offset); };
    auto const arg = [](std::size_t n) { return offsetof(seccomp_data, args) + 8 * n; };
    auto const number = static_cast<std::uint32_t>(fd);
    // Labels: where each check begins, as the instructions below lay them out.
    constexpr std::size_t checkDup = 7;
    constexpr std::size_t checkFirst = 9;
    constexpr std::size_t checkRange = 11;
    constexpr std::size_t checkCaller = 17;
    std::size_t const allowAt = checkCaller + callerChecks(libraryCode) - 1;
    auto const to = [&](std::size_t target) {
        return static_cast<std::uint8_t>(target - size - 1);
    };
#if defined(SYS_dup2)
    constexpr long dup2Number = SYS_dup2;
#else
    constexpr long dup2Number = SYS_dup3; // none of its own here: dup3 twice is harmless
#endif
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, lower(offsetof(seccomp_data, arch))));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, auditArch, 0, to(allowAt)));
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, lower(offsetof(seccomp_data, nr))));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close, to(checkFirst), 0));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_dup3, to(checkDup), 0));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, dup2Number, to(checkDup), 0));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close_range, to(checkRange), to(allowAt)));
    // checkDup: onto the number, or else from it, as close checks.
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, lower(arg(1))));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, to(checkCaller), 0));
    // checkFirst
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, lower(arg(0))));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, to(checkCaller), to(allowAt)));
    // checkRange: one that only marks descriptors closed on exec, as the report is, passes.
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, lower(arg(2))));
    add(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLOSE_RANGE_CLOEXEC, to(allowAt), 0));
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, lower(arg(0))));
    add(BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, number, to(allowAt), 0));
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, lower(arg(1))));
    add(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, number, 0, to(allowAt)));
    // checkCaller
    return installFilter(program, addCallerChecks(program, size, libraryCode));
}

// Makes the call that the program asked for, around the report's descriptor `fd`.
long aroundReport(long number, std::array<long, 3> const& arguments, int fd)
{
    auto const touches = [&](long argument) {
        return static_cast<unsigned int>(argument) == static_cast<unsigned int>(fd);
    };
    if (number == SYS_close_range) {
        auto const first = static_cast<unsigned int>(arguments[0]);
        auto const last = static_cast<unsigned int>(arguments[1]);
        auto const at = static_cast<unsigned int>(fd);
        if ((arguments[2] & CLOSE_RANGE_CLOEXEC) != 0 || first > at || last < at) {
            return directCall(number, arguments);
        }
        // The range on either side of the report's descriptor, which the program never had.
        long const below = first < at ? directCall(number, {first, at - 1, arguments[2]}) : 0;
        if (below < 0 || last == at) {
            return below;
        }
        return directCall(number, {at + 1, last, arguments[2]});
    }
    if (number == SYS_dup3 && arguments[0] == arguments[1]) {
        return directCall(number, arguments); // refused as it is, whatever the descriptor
    }
    if (number != SYS_close && touches(arguments[1])) {
        // A dup onto the report's number: the report moves to another first, where a plain run
        // has the number free, and the one it leaves is closed where the dup failed.
        Lock const lock;
        int const moved = fcntl(fd, F_DUPFD_CLOEXEC, reportMovedTo);
        if (moved < 0 || !trapCallsOn(moved)) {
            // No number to move to: the call is the program's, and the report ends with the
            // next line that it cannot send.
            if (moved >= 0) {
                directCall(SYS_close, {moved, 0, 0});
            }
            moveReport(-1);
            return directCall(number, arguments);
        }
        moveReport(moved);
        long const result = touches(arguments[0]) ? -EBADF : directCall(number, arguments);
        if (result < 0) {
            directCall(SYS_close, {fd, 0, 0});
        }
        return result;
    }
    // A close of the report's descriptor, or a dup from it: a descriptor the program never had.
    return touches(arguments[0]) ? -EBADF : directCall(number, arguments);
}

} // namespace

bool keepReportThroughCloses(Code const& code)
{
    libraryCode = code;
    return trapCallsOn(reportFd());
}

bool isDescriptorCall(long number)
{
#if defined(SYS_dup2)
    if (number == SYS_dup2) {
        return true;
    }
#endif
    return number == SYS_close || number == SYS_close_range || number == SYS_dup3;
}

long answerDescriptorCall(long number, std::array<long, 3> const& arguments)
{
    int const fd = reportFd();
    return fd <= STDERR_FILENO ? directCall(number, arguments)
                               : aroundReport(number, arguments, fd);
}

} // namespace alloc_probe

#pragma GCC visibility pop
#endif
