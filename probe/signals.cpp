// How a run ends, and the signals that the allocation probe takes for itself: SIGSYS, by which
// it catches the calls, and the signals that end a run by a fault or by abort(), which it
// reports, with the stack where the run ended, before they end it; and the ways to end that
// flush nothing, _exit, _Exit and quick_exit, reported likewise. The program's own actions
// for these signals are kept for it.
#include "probe.h"
#include "probe_report.h"

#ifdef ALLOC_PROBE_CATCHES_CALLS
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <cxxabi.h>
#include <exception>
#include <tuple>
#include <type_traits>
#include <typeinfo>

#include <pthread.h>
#include <stdio_ext.h>

#pragma GCC visibility push(hidden)

namespace alloc_probe {

// The signals whose action the probe takes for itself: SIGSYS while it catches calls, and the
// signals that end a run by a fault or by abort(), which it reports before they end it. For each,
// what the program asked for, the action that it set or the one that it started with, set and
// read through the stand-ins of sigaction and signal.
constexpr std::array<int, 5> endingSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
std::array<struct sigaction, NSIG> programsActions{};
std::array<std::atomic<bool>, NSIG> probeTakes{};

bool takenByProbe(int signal)
{
    return signal > 0 && signal < NSIG && probeTakes.at(static_cast<std::size_t>(signal)).load();
}

// Whether the program asked for a handler of its own for `signal`.
bool programHandles(int signal)
{
    struct sigaction const& asked = programsActions.at(static_cast<std::size_t>(signal));
    return (asked.sa_flags & SA_SIGINFO) != 0
               ? asked.sa_sigaction != nullptr
               : asked.sa_handler != SIG_DFL && asked.sa_handler != SIG_IGN &&
                     asked.sa_handler != nullptr;
}

// A signal that the probe takes, and did not make itself: it gets what the program asked for,
// its handler (run with the signals that it asked to block), ignored, or the default action.
void toProgramsAction(int signal, siginfo_t* info, void* context)
{
    auto& asked = programsActions.at(static_cast<std::size_t>(signal));
    struct sigaction const action = asked;
    if ((static_cast<unsigned>(action.sa_flags) & SA_RESETHAND) != 0) {
        asked.sa_handler = SIG_DFL;
        asked.sa_flags = 0;
    }
    if (programHandles(signal) || action.sa_handler != SIG_DFL) {
        if (action.sa_handler == SIG_IGN && (action.sa_flags & SA_SIGINFO) == 0) {
            return;
        }
        // Never SIGSYS, by which the probe catches the handler's own calls.
        sigset_t blocked = action.sa_mask;
        sigdelset(&blocked, SIGSYS);
        sigset_t before;
        pthread_sigmask(SIG_BLOCK, &blocked, &before);
        if ((action.sa_flags & SA_SIGINFO) != 0) {
            action.sa_sigaction(signal, info, context);
        } else {
            action.sa_handler(signal);
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return;
    }
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    probeTakes.at(static_cast<std::size_t>(signal)) = false;
    realSigaction(signal, &byDefault, nullptr);
    static_cast<void>(raise(signal));
}

int realSigaction(int signal, struct sigaction const* action, struct sigaction* old)
{
    static auto* const real = ALLOC_PROBE_REAL(sigaction);
    return real(signal, action, old);
}

// The process that the probe started in: only its own end is reported, not a forked child's.
pid_t startedAs = 0;

// The bytes still in C stdio's buffer of standard output, `unwritten` of them, where glibc's FILE
// shows them, as the line before the ending's: as many as fit. Under the lock.
void reportLost([[maybe_unused]] long unwritten)
{
#ifdef __GLIBC__
    char const* const from = stdout->_IO_write_base;
    char const* const to = stdout->_IO_write_ptr;
    if (unwritten <= 0 || from == nullptr || to - from != unwritten) {
        return;
    }
    std::size_t length = std::strlen(probe::lostKeyword);
    std::copy_n(probe::lostKeyword, length, line.data());
    for (char const* at = from; at != to && length + 3 < line.size(); ++at) {
        char const c = *at;
        if (c == '\\' || c == '\t' || c == '\n') {
            line.at(length++) = '\\';
        }
        line.at(length++) = c == '\t' ? 't' : c == '\n' ? 'n' : c;
    }
    line.at(length++) = '\n';
    report(line.data(), length);
#endif
}

// Reports how the program's own process ends, where it ends without the totals: `how` as in
// endingFormat, with the stack where it ended; from a signal's handler, `interrupted`.
void reportEnding(int how, bool interrupted)
{
    if (reportFd() <= 0) {
        return;
    }
    if (getpid() != startedAs || heldHere()) {
        flushAtEnd(); // a forked child's lines, or the holder's as far as they are whole
        return;
    }
    auto const unwritten = static_cast<long>(__fpending(stdout));
    Lock const lock;
    reportLost(unwritten);
    int const base =
        std::snprintf(line.data(), line.size(), probe::endingFormat, how, unwritten, now());
    std::size_t length = base > 0 ? static_cast<std::size_t>(base) : 0;
    if (withStacks()) {
        static Unwound stack; // under the lock, as the line is
        unwind(stack, interrupted);
        length = appendStack(length, stack);
    }
    length = std::min(length, line.size() - 1);
    line.at(length++) = '\n';
    report(line.data(), length);
}

// The handler of std::terminate that the program started with, the C++ library's own, which
// says what was thrown and aborts.
std::terminate_handler librarysTerminate = nullptr;

// An exception's what() as a field of the report: a backslash, a tab and a line end written \\, \t
// and \n, and the rest as it is, as much as fits with its terminating null.
using What = std::array<char, 4096>;
void escapeInto(What& into, char const* text)
{
    std::size_t at = 0;
    for (; *text != '\0' && at + 2 < into.size(); ++text) {
        char const c = *text;
        if (c == '\\' || c == '\t' || c == '\n') {
            into.at(at++) = '\\';
        }
        into.at(at++) = c == '\t' ? 't' : c == '\n' ? 'n' : c;
    }
}

// std::terminate with an exception current, as when nothing catches one: the exception is
// reported, its type and, for a std::exception, its what(), then the library's handler ends the
// run as it would have, by abort(), whose ending follows. Outside a signal's handler, where the
// exception may be thrown again to be asked; once, should what() itself end in std::terminate.
[[noreturn]] void onTerminate()
{
    static std::atomic<bool> entered{false};
    std::type_info const* const type = abi::__cxa_current_exception_type();
    if (type != nullptr && reportFd() > 0 && getpid() == startedAs && !heldHere() &&
        !entered.exchange(true)) {
        What what{};
        bool isException = false;
        try {
            std::rethrow_exception(std::current_exception());
        } catch (std::exception const& thrown) {
            isException = true;
            escapeInto(what, thrown.what());
        } catch (...) {
            // any other type has no what()
        }
        // The type, cut to 1000 bytes by the format, and the what() fit in the line whole.
        static_assert(std::tuple_size<std::remove_reference_t<decltype(line)>>::value >
                      1024 + std::tuple_size<What>::value);
        Lock const lock;
        int const base =
            std::snprintf(line.data(), line.size(), probe::terminateFormat, type->name());
        std::size_t length = base > 0 ? static_cast<std::size_t>(base) : 0;
        if (isException) {
            line.at(length++) = '\t';
            std::size_t const said = std::strlen(what.data());
            std::copy_n(what.data(), said, line.data() + length);
            length += said;
        }
        line.at(length++) = '\n';
        report(line.data(), length);
    }
    if (librarysTerminate != nullptr) {
        librarysTerminate();
    }
    std::abort();
}

// A signal that ends a run: reported, then given the program's own action where it asked for
// one, else the default action, as by hand: a fault is made again once the handler returns, and
// a signal that was sent is sent again, to come as the handler returns. Under a sanitizer, which
// keeps these signals for itself, it is not used.
[[maybe_unused]] void onEnded(int signal, siginfo_t* info, void* context)
{
    bool const fault = info->si_code > 0; // made by the instruction, not sent by kill or raise
    auto const& asked = programsActions.at(static_cast<std::size_t>(signal));
    bool const ignored = asked.sa_handler == SIG_IGN && (asked.sa_flags & SA_SIGINFO) == 0;
    if (programHandles(signal) || (ignored && !fault)) {
        toProgramsAction(signal, info, context);
        return;
    }
    int const savedErrno = errno;
    reportEnding(signal, true);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    probeTakes.at(static_cast<std::size_t>(signal)) = false;
    realSigaction(signal, &byDefault, nullptr);
    if (!fault) {
        static_cast<void>(raise(signal));
    }
    errno = savedErrno;
}

// The signals that end a run are the probe's to report, before the program starts; a sanitizer
// keeps its own, though the ends by _exit are reported under it too. The probe's handler runs
// on the program's alternate stack where it has one.
__attribute__((constructor(104))) void takeEndingSignals()
{
    if (reportFd() <= 0) {
        return;
    }
    startedAs = getpid();
#ifndef __SANITIZE_ADDRESS__
    for (int const signal : endingSignals) {
        struct sigaction mine {};
        mine.sa_sigaction = onEnded;
        mine.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&mine.sa_mask);
        struct sigaction before {};
        if (realSigaction(signal, &mine, &before) == 0) {
            programsActions.at(static_cast<std::size_t>(signal)) = before;
            probeTakes.at(static_cast<std::size_t>(signal)) = true;
        }
    }
    librarysTerminate = std::set_terminate(onTerminate);
#endif
}

} // namespace alloc_probe

#pragma GCC visibility pop

using alloc_probe::endReported;
using alloc_probe::giveBackIfAsking;
using alloc_probe::giveBackIfFlushing;
using alloc_probe::programsActions;
using alloc_probe::realSigaction;
using alloc_probe::reportEnding;
using alloc_probe::takenByProbe;

// A signal that the probe takes is its own: a program that sets an action for it sets the
// action that the probe's handler takes for what the probe did not make, and reads back what it
// set, so that its writes still reach its output and its handlers still run.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's own names
extern "C" int ALLOC_PROBE_STAND_IN(sigaction)(int signal, struct sigaction const* action,
                                               struct sigaction* old)
{
    // Before the handler can run: the probe's lock holds its signals back from then on.
    if (action != nullptr &&
        ((action->sa_flags & SA_SIGINFO) != 0
             ? action->sa_sigaction != nullptr
             : action->sa_handler != SIG_DFL && action->sa_handler != SIG_IGN)) {
        alloc_probe::handlersSet = true;
    }
    if (!takenByProbe(signal)) {
        return realSigaction(signal, action, old);
    }
    auto& asked = programsActions.at(static_cast<std::size_t>(signal));
    struct sigaction const was = asked;
    if (action != nullptr) {
        asked = *action;
        giveBackIfAsking(signal);
        giveBackIfFlushing(signal);
    }
    if (old != nullptr) {
        *old = was;
    }
    return 0;
}

// signal() sets its action through the C library's own sigaction, not this one.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): as above
extern "C" sighandler_t ALLOC_PROBE_STAND_IN(signal)(int number, sighandler_t handler) noexcept
{
    if (!takenByProbe(number)) {
        if (handler != SIG_DFL && handler != SIG_IGN && handler != SIG_ERR) {
            alloc_probe::handlersSet = true;
        }
        static auto* const real = ALLOC_PROBE_REAL(signal);
        return real(number, handler);
    }
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, number);
    struct sigaction old {};
    ALLOC_PROBE_STAND_IN(sigaction)(number, &action, &old);
    return old.sa_handler;
}

// The ways to end that flush nothing: each is reported with what it leaves unwritten, then made;
// `how` as in endingFormat. The C library's own end after the totals, or quick_exit's _exit, is
// reported no more.
namespace {
void reportEndOnce(int how)
{
    if (!endReported.exchange(true)) {
        reportEnding(how, false);
    }
}

// The library's own ends, looked up as the probe is loaded: an end may come in a child of vfork
// or in a signal's handler, where looking a symbol up may wait for a lock that is never let go.
struct Ends {
    decltype(::_exit)* exit = nullptr;
    decltype(::_Exit)* exitNow = nullptr;
    decltype(::quick_exit)* quickExit = nullptr;
};
Ends ends;

// quick_exit's end is reported once the program's own at_quick_exit handlers have run, which
// may write: the probe's handler, registered before any of the program's, runs after them all.
void quickExitHandled()
{
    reportEndOnce(-3);
}
bool quickExitWatched = false;

__attribute__((constructor(101))) void findEnds()
{
    ends.exit = ALLOC_PROBE_REAL(_exit);
    ends.exitNow = ALLOC_PROBE_REAL(_Exit);
    ends.quickExit = ALLOC_PROBE_REAL(quick_exit);
    quickExitWatched = std::at_quick_exit(quickExitHandled) == 0;
}
} // namespace

extern "C" void ALLOC_PROBE_STAND_IN(_exit)(int status)
{
    reportEndOnce(-1);
    (ends.exit != nullptr ? ends.exit : ALLOC_PROBE_REAL(_exit))(status);
    __builtin_unreachable();
}

extern "C" void ALLOC_PROBE_STAND_IN(_Exit)(int status) noexcept
{
    reportEndOnce(-2);
    (ends.exitNow != nullptr ? ends.exitNow : ALLOC_PROBE_REAL(_Exit))(status);
    __builtin_unreachable();
}

extern "C" void ALLOC_PROBE_STAND_IN(quick_exit)(int status) noexcept
{
    if (!quickExitWatched) {
        reportEndOnce(-3);
    }
    (ends.quickExit != nullptr ? ends.quickExit : ALLOC_PROBE_REAL(quick_exit))(status);
    __builtin_unreachable();
}
#endif
