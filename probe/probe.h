// What the parts of the allocation probe share: its one lock, what it is asked for, the report
// and its lines, the stacks in them, and the signals that it takes for itself. Each part has a
// file of its own: report.cpp, settings.cpp (what it is asked for), batch.cpp (the lines sent),
// stacks.cpp, frames.cpp (stacks read from the chain of frames), alloc_probe.cpp (the
// operators), calls.cpp (the calls it catches), input.cpp (the copy of what standard input
// gave), signals.cpp (how a run ends), asked.cpp (where it stands when asked), buffers.cpp (what
// the buffers of standard output hold), written.cpp (what the program has written to it),
// stand_ins.cpp and
// endl.cpp.
#pragma once

#include <array>
#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <spawn.h>
#include <unistd.h>

// The probe catches the calls of a program on these machines, where it knows their registers.
#if defined(__x86_64__) || defined(__aarch64__)
#define ALLOC_PROBE_CATCHES_CALLS 1
#endif

#ifdef ALLOC_PROBE_CATCHES_CALLS
#include <linux/audit.h>
#include <linux/filter.h>
#endif

// Hidden, so that the probe loaded into a program built elsewhere calls its own functions
// directly, never through the loader, whose lock it must never wait for.
#pragma GCC visibility push(hidden)

namespace alloc_probe {

// The counts of the report's totals: live and mostLive under the lock, as is every line.
extern std::atomic<long> allocations;
extern long live;
extern long mostLive;

// The one lock of the probe, which a program's threads take in turn to count and report an
// event (see report.cpp); `holder` is the id of the thread that holds it, or 0, with keptFlag
// where a signal handler of that thread kept a call or an event for it to report. A thread's id
// is below 2^22, the kernel's most.
extern std::atomic<int> holder;
constexpr int keptFlag = 1 << 30;
int thisThread(); // the calling thread's id
bool heldHere();  // whether the calling thread holds the lock
void markKept();  // from a handler whose thread holds the lock: it kept a call or an event
// While a thread holds the lock, the signals that come from outside it wait, once the program
// has a handler of its own, so that no handler runs in the middle of a report: one that never
// returns, by siglongjmp or exit(), would leave the lock held for good. A thread that takes the
// lock again while it holds it, as a fault's handler may, never waits for itself.
struct Lock {
    Lock();
    Lock(Lock const&) = delete;
    Lock& operator=(Lock const&) = delete;
    ~Lock();

  private:
    sigset_t programsMask_{};
    bool masked_ = false;
    bool again_ = false;
};
// Set once the program sets a handler of its own for a signal (signals.cpp).
extern std::atomic<bool> handlersSet;

// What the probe is asked for, read from the environment once (probe_report.h gives the
// variables).
struct Settings {
    int fd = 0;
    long failAt = 0;
    bool stacks = false;
    long stacksUntil = 0;
    long stacksAtMost = 0;
    bool calls = false;
    bool checkWalk = false;
};
Settings const& settings();
int reportFd(); // the report's descriptor, or 0 where there is no report
// Where the report's descriptor goes, far above those that a program opens, closed on exec; and
// its move there, or to another number where the program takes that one.
constexpr int reportMovedTo = 1000;
void moveReport(int fd);

// The report's lines, gathered in a batch of the process's own (batch.cpp), all under the lock:
// `batch` adds a line, sent with the batch once it is full or flushed; `report` adds one and
// sends the batch at once, for a line that its reader may be waiting for; `flush` sends the
// batch. Once `sendEachAtOnce` is called, as once the run's end is near, each line goes as it
// is added. A forked child forgets the batch that it starts with, which the parent sent.
void batch(char const* text, std::size_t length);
void report(char const* text, std::size_t length);
void flush();
void flushLines(); // sends the batch where it holds a line, not counts alone
void sendEachAtOnce();
void forgetBatch();
void shareReport(); // once the process forks: the report's descriptor is another's too
// In a child forked from a signal handler that interrupted its thread's report: what that report
// adds and sends from then on is the parent's, and is dropped, until its lock is let go (or the
// child ends without going back to it), when the child's own pending calls and events go.
void inheritReport();
bool reportInherited();
void endInheritedReport();
// Sends the batch where the process ends, from wherever it ends: with the lock taken, or, in a
// thread that holds it and never goes on, as far as its lines are whole.
void flushAtEnd();
// Gives a signal that the probe takes only to send the batch first back to the program, once
// it sets an action of its own for it.
void giveBackIfFlushing(int signal);
long processId(); // the calling process's id, asked of the kernel once, and again after a fork
// The line being reported: static, since the probe may allocate nothing, and under the lock.
extern std::array<char, 16384> line;

// A stack, innermost frame first.
struct Unwound {
    std::array<std::uintptr_t, 64> addresses{};
    std::size_t count = 0;
};
// Unwinds the calling thread's stack into `into`. In a signal handler, `interrupted` leaves out
// the frames of the handler: the stack begins at the frame that the signal interrupted, where
// the unwinder can tell it. `passed` tells whether a signal further out interrupted the thread
// at `watched`.
void unwind(Unwound& into, bool interrupted, std::uintptr_t watched = 0, bool* passed = nullptr);
// The same stack read from the chain of frame pointers from `frame`, unwind()'s own
// (frames.cpp), where it is provably the unwinder's: whether it was. And what the unwinder gave,
// from which the walk learns, `signalled` where a signal's frame was among it.
bool walkedChain(Unwound& into, void const* frame);
void unwoundWhole(Unwound const& whole, void const* frame, bool signalled);
// Appends `stack` to `line` from `length` on, and returns the new length: its number, and the
// first time its frames. Under the lock.
std::size_t appendStack(std::size_t length, Unwound const& stack);
bool withStacks(); // whether the report's lines get their stacks

long long now(); // the time of a line, in nanoseconds of CLOCK_REALTIME

// Set once the probe catches the calls, whose sizes cut the output into writes: an event then
// needs no size of standard output's file.
extern std::atomic<bool> catching;

// What the probe reports: a call caught ('w', 'r' or 'o': what it returned, when it began) or
// an event (of a kind of probe_report.h's: its size, the number live after it, what the program had
// written by then, when it came), and where it is to be told, the stack that made it.
struct Happened {
    char kind = 'w';
    long returned = 0; // or the size
    long live = 0;
    long written = -1;
    long pendingC = -1;    // an event's: the bytes in C stdio's buffer of the output, or -1
    long pendingCout = -1; // and in std::cout's own
    int source = 0;        // a write's: the buffer that its bytes came from (probe_report.h)
    int buffering = 0;     // and the output's buffering as it was made
    long long began = 0;
    bool stacked = false;
    Unwound stack;
};
void reportCall(Happened const& call); // under the lock
// Whether the line of `happened`, an event or a call made at byte `at` of the output, is past
// the bounds of what the report's reader keeps: then it is only counted, in the line of counts
// that goes before the batch is sent (see pastFormat). Under the lock.
bool countedPast(Happened const& happened, long at);
void forgetPast(); // in a forked child, which sends none of its parent's counts

// The calls and events of a signal handler that ran while its own thread held the lock, at any
// point of a report: made at once, and reported by that thread in the order they were made, as
// soon as the report they interrupted allows. Only the holder touches them, and a handler that
// interrupts the holder ends before the holder goes on, so that counting the slots taken is the
// one thing done atomically. Beyond the last slot one is only counted as missed.
struct Pending {
    std::array<Happened, 256> calls;
    std::atomic<std::size_t> taken{0};
    std::size_t reported = 0;
    std::array<bool, 256> beforeHolder{}; // reached standard output before the holder's call
};
extern Pending pending;
extern std::atomic<long> missed;
// Reports the pending calls, those made before the holder's own call only where `untilHolder`
// is set. Under the lock.
void reportPending(bool untilHolder);

// Counts and reports an allocation or a release, of a kind of probe_report.h's, made at byte
// `written` of the output: at once, or, in a handler that runs while its own thread holds the lock,
// once the holder may.
void countEvent(char kind, std::size_t size, long written);
// The blocks of the probe's operator new, by address (blocks.cpp), under the lock: `remember`
// keeps a block's size and form, false where it cannot; `forget` gives them and forgets them,
// found false for a block that the probe does not know, as one of malloc's or one released.
struct KnownBlock {
    bool found = false;
    std::size_t size = 0;
    bool array = false;
};
bool remember(void* block, std::size_t size, bool array);
KnownBlock forget(void* block);
// What the program has written to standard output, buffered or not, or -1 where it cannot tell.
long writtenSoFar();
// What the probe reads of the buffers of standard output (buffers.cpp): the bytes pending in C
// stdio's and in std::cout's own, the buffering (probe_report.h's cUnknown... and coutUnitbuf),
// and which buffer the bytes of a write(2) or writev(2) with these arguments come from.
long pendingInC();
long pendingInCout();
int bufferingOfOutput();
int sourceOfWrite(long number, std::array<long, 3> const& arguments);
// Where the probe catches the writes: `countOutput` makes, before main, the count of the bytes
// that they put on standard output, shared with forked children (false where it cannot), and
// `outputWrote` adds a caught write's to it.
bool countOutput();
void outputWrote(long bytes);

// Set once the run's end is reported, by the totals at exit or by quick_exit: the _exit that the
// C library then makes, which a build linked fully static passes through the stand-in, is no
// end of its own.
extern std::atomic<bool> endReported;

// The signals whose action the probe takes for itself (signals.cpp): for each, what the program
// asked for, set and read through the stand-ins of sigaction and signal.
extern std::array<struct sigaction, NSIG> programsActions;
extern std::array<std::atomic<bool>, NSIG> probeTakes;
bool takenByProbe(int signal);
int realSigaction(int signal, struct sigaction const* action, struct sigaction* old);
// A signal that the probe takes, and did not make itself: it gets what the program asked for.
void toProgramsAction(int signal, siginfo_t* info, void* context);
// The process that the probe started in, whose end and whereabouts it reports.
extern pid_t startedAs;
// Once the program sets an action of its own for the signal by which the probe is asked where
// it is (asked.cpp), the signal is the program's, with that action, and the probe says so.
void giveBackIfAsking(int signal);
// The answer to that signal, kept as a Happened of kind 's' (its time and stack) where it came
// while its thread held the lock, and reported by the holder. Under the lock.
void reportStill(Happened const& still);

#ifdef ALLOC_PROBE_CATCHES_CALLS
// The code of the C library, whose calls the probe catches (filter.cpp): the executable segments
// of the object that holds write(), found where this process's addresses are randomised; and the
// filter set on it, which traps its writes to standard output and reads of standard input.
struct Code {
    std::uintptr_t write = 0;
    std::array<std::pair<std::uintptr_t, std::uintptr_t>, 8> ranges{}; // [first, last]
    std::size_t count = 0;
};
bool findLibraryCode(Code& code);
bool setFilter(Code const& code);
// The probe's own call site, past its system call, which the filter lets through (calls.cpp),
// and a call made from it.
extern "C" char const alloc_probe_holder_called[];
long directCall(long number, std::array<long, 3> const& arguments);
// Standard input as the probe follows it (input.cpp): what it started as, recorded; whether a
// descriptor refers to it; the copy of what a caught read of it read, where one was asked for;
// and that copy opened, before the filter is set.
void recordInput();
bool readsInput(long fd);
void copyRead(long number, std::array<long, 3> const& arguments, long returned);
void openInputCopy(char const* path, long atMost);
// A seccomp filter of the probe's (filter.cpp), for this machine's calls. Its last checks,
// appended from `size` on, let a call from the probe's own call site pass, trap one from the C
// library's code, and let any other pass by the last of them, which `callerChecks` counts;
// `addCallerChecks` returns the size after them. `installFilter` sets it on every thread.
using Filter = std::array<sock_filter, 128>;
#if defined(__x86_64__)
constexpr std::uint32_t auditArch = AUDIT_ARCH_X86_64;
#else
constexpr std::uint32_t auditArch = AUDIT_ARCH_AARCH64;
#endif
std::size_t callerChecks(Code const& code);
std::size_t addCallerChecks(Filter& program, std::size_t size, Code const& code);
bool installFilter(Filter const& program, std::size_t size);
// The report's descriptor kept through the program's closes and dups (descriptors.cpp): the
// filter that traps them, set once the calls are caught, and the answer to one that traps.
bool keepReportThroughCloses(Code const& code);
bool isDescriptorCall(long number);
long answerDescriptorCall(long number, std::array<long, 3> const& arguments);
#endif

} // namespace alloc_probe

#pragma GCC visibility pop

// The probe's stand-in for the C library's function `name`, and the library's own. A build
// linked fully static is linked with --wrap=NAME for each (see CMakeLists.txt): the program's
// calls of NAME reach __wrap_NAME, and __real_NAME is the library's own. Elsewhere the stand-in
// takes the name itself, and the library's own is the next definition of it.
// NOLINTBEGIN(bugprone-reserved-identifier,cppcoreguidelines-macro-usage)
#ifdef ALLOC_PROBE_STATIC
#define ALLOC_PROBE_STAND_IN(name) __wrap_##name
#define ALLOC_PROBE_REAL(name) (&__real_##name)
extern "C" {
decltype(::system) __real_system;
decltype(::popen) __real_popen;
decltype(::posix_spawn) __real_posix_spawn;
decltype(::posix_spawnp) __real_posix_spawnp;
decltype(::sigaction) __real_sigaction;
decltype(::signal) __real_signal;
decltype(::_exit) __real__exit;
decltype(::_Exit) __real__Exit;
decltype(::quick_exit) __real_quick_exit;
decltype(::execve) __real_execve;
decltype(::execv) __real_execv;
decltype(::execvp) __real_execvp;
decltype(::execvpe) __real_execvpe;
decltype(::fexecve) __real_fexecve;
}
#else
#define ALLOC_PROBE_STAND_IN(name) name
#define ALLOC_PROBE_REAL(name) alloc_probe::next<decltype(::name)>(#name)

namespace alloc_probe {
template <typename Function>
Function* next(char const* name)
{
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name)); // NOLINT: the library's own
}
} // namespace alloc_probe
#endif
// NOLINTEND(bugprone-reserved-identifier,cppcoreguidelines-macro-usage)
