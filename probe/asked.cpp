// Where the program stands when its caller asks, as explain does at its time limit: a signal
// that the probe takes for itself, which it says at the start, and answers with the stack of the
// thread that it interrupts. A program that sets an action of its own for that signal gets it,
// and the probe says so, so that nothing asks it any more.
#include "probe.h"
#include "probe_report.h"

#ifdef ALLOC_PROBE_CATCHES_CALLS
#include <algorithm>
#include <cerrno>
#include <cstdio>

#pragma GCC visibility push(hidden)

namespace alloc_probe {

namespace {

// A real-time signal that a first program is unlikely to use, set once at the start.
int askingSignal = 0;

// Reports `format` with `value`, and a newline, where the calling thread may report.
void reportAsking(int value)
{
    if (heldHere()) {
        return;
    }
    Lock const lock;
    int const length = std::snprintf(line.data(), line.size(), probe::askedByFormat, value);
    if (length > 0) {
        report(line.data(), static_cast<std::size_t>(length));
    }
}

// The answer: when, and the stack that the signal interrupted, where stacks are reported. One
// that comes while its thread is reporting is kept for that thread to report as it ends, as a
// call of a handler is; where there is no room to keep it, there is no answer, and the caller
// may ask again.
void onAsked(int /*signal*/, siginfo_t* /*info*/, void* /*context*/)
{
    int const savedErrno = errno;
    if (reportFd() > 0 && getpid() == startedAs) {
        if (heldHere()) {
            std::size_t const slot = pending.taken.fetch_add(1);
            if (slot < pending.calls.size()) {
                Happened& still = pending.calls.at(slot);
                still.kind = 's';
                still.began = now();
                still.stacked = withStacks();
                if (still.stacked) {
                    unwind(still.stack, true);
                }
                pending.beforeHolder.at(slot) = false;
                std::atomic_signal_fence(std::memory_order_release);
                markKept();
            }
        } else {
            Lock const lock;
            static Happened still; // under the lock, as the line is
            still.began = now();
            still.stacked = withStacks();
            if (still.stacked) {
                unwind(still.stack, true);
            }
            reportStill(still);
        }
    }
    errno = savedErrno;
}

} // namespace

void reportStill(Happened const& still)
{
    int const base = std::snprintf(line.data(), line.size(), probe::stillFormat, still.began);
    std::size_t length = base > 0 ? static_cast<std::size_t>(base) : 0;
    if (still.stacked) {
        length = appendStack(length, still.stack);
    }
    length = std::min(length, line.size() - 1);
    line.at(length++) = '\n';
    report(line.data(), length);
    // Asked, the run may be stopped at any moment: what comes now goes as it comes.
    sendEachAtOnce();
}

void giveBackIfAsking(int signal)
{
    if (askingSignal == 0 || signal != askingSignal) {
        return;
    }
    reportAsking(0);
    probeTakes.at(static_cast<std::size_t>(signal)) = false;
    realSigaction(signal, &programsActions.at(static_cast<std::size_t>(signal)), nullptr);
}

// After the ending signals are taken (signals.cpp), before the program starts: only for the
// process that reports, and only where the program starts with that signal at its default.
__attribute__((constructor(105))) void takeAskingSignal()
{
    int const signal = SIGRTMIN + 5;
    if (reportFd() <= 0 || signal > SIGRTMAX) {
        return;
    }
    struct sigaction mine {};
    mine.sa_sigaction = onAsked;
    mine.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigemptyset(&mine.sa_mask);
    struct sigaction before {};
    if (realSigaction(signal, nullptr, &before) != 0 || before.sa_handler != SIG_DFL ||
        (before.sa_flags & SA_SIGINFO) != 0 || realSigaction(signal, &mine, nullptr) != 0) {
        return;
    }
    programsActions.at(static_cast<std::size_t>(signal)) = before;
    probeTakes.at(static_cast<std::size_t>(signal)) = true;
    askingSignal = signal;
    reportAsking(signal);
}

} // namespace alloc_probe

#pragma GCC visibility pop
#endif
