// The allocation probe's report: its one lock, what it is asked for, and the report's lines,
// each written in one call as it happens; the totals end it, at exit. A forked child starts
// with the lock free, and the probe's variables leave the environment once read.
#include "probe.h"
#include "probe_report.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#pragma GCC visibility push(hidden)

namespace alloc_probe {

std::atomic<long> allocations{0};
long live = 0;     // under the lock, as is every line
long mostLive = 0; // likewise

// The one lock of the probe, which a program's threads take in turn to count and report an
// event: one word, the id of the thread that holds it or 0, taken by compare-and-swap, so that
// a call caught in a signal handler of that thread, at whatever moment, sees that its own
// thread holds it and never waits for it. A thread that finds it held sleeps on the word (a
// futex, since a mutex may need memory) until it is freed. The word also says, by keptFlag,
// that such a handler kept a call for the holder to report: the holder lets the lock go only
// where none is left, in the same compare-and-swap, so that none waits for the next holder.
std::atomic<int> holder{0};
std::atomic<int> waiting{0}; // threads asleep on the lock, or about to be

// The calling thread's id, asked of the kernel once; a forked child asks again.
thread_local int ownThread __attribute__((tls_model("initial-exec"))) = 0;

int thisThread()
{
    if (ownThread == 0) {
        ownThread = static_cast<int>(syscall(SYS_gettid));
    }
    return ownThread;
}

void forgetPending();

// The process's id, asked at the start and by a forked child as it starts, never later: a
// child of vfork, which shares this memory and runs none of the fork's handlers, tells itself
// from its parent by it.
std::atomic<long> ownProcess{0};

long processId()
{
    long id = ownProcess.load(std::memory_order_relaxed);
    if (id == 0) {
        id = static_cast<long>(getpid());
        ownProcess.store(id, std::memory_order_relaxed);
    }
    return id;
}

std::atomic<bool> handlersSet{false};

namespace {

// The signals that a thread's own instruction makes, which cannot wait: all others wait.
void fillDeferred(sigset_t& deferred)
{
    sigfillset(&deferred);
    for (int const made : {SIGSYS, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP}) {
        sigdelset(&deferred, made);
    }
}

} // namespace

Lock::Lock()
{
    if (handlersSet.load(std::memory_order_relaxed)) {
        sigset_t deferred;
        fillDeferred(deferred);
        masked_ = pthread_sigmask(SIG_BLOCK, &deferred, &programsMask_) == 0;
    }
    int const self = thisThread();
    if ((holder.load() & ~keptFlag) == self) {
        again_ = true;
        return;
    }
    for (int seen = 0; !holder.compare_exchange_weak(seen, self); seen = 0) {
        if (seen == 0) {
            continue; // a spurious failure
        }
        ++waiting;
        // Asleep only while the word still holds the holder seen: its release wakes it.
        syscall(SYS_futex, &holder, FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
        --waiting;
    }
}

bool heldHere()
{
    return (holder.load() & ~keptFlag) == thisThread();
}

void markKept()
{
    holder.fetch_or(keptFlag);
}

// The calls that a signal handler made while its own thread held the lock are reported before
// the lock goes, those kept while the last were reported too. The holder is the thread that
// took the lock, or in a forked child the thread of the parent's that took it.
Lock::~Lock()
{
    if (!again_) {
        endInheritedReport(); // a forked child's copy of its parent's report is done with
    }
    reportPending(false);
    if (!again_) {
        int const owner = holder.load() & ~keptFlag;
        for (int expected = owner; !holder.compare_exchange_strong(expected, 0); expected = owner) {
            holder.store(owner); // the calls that the flag marks are reported next
            reportPending(false);
        }
        if (waiting.load() > 0) {
            syscall(SYS_futex, &holder, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
        }
    }
    if (masked_) {
        pthread_sigmask(SIG_SETMASK, &programsMask_, nullptr);
    }
}

// A process forked while another thread held the probe's lock would start with it held for
// good, and wait for it at its first event: the fork waits for the lock instead, and both
// processes go on with it free. The batch of the report is sent before the fork, so that the
// child, which starts with none, never sends the parent's lines again. A fork from a signal
// handler that interrupted this thread's own report sends nothing: the report goes on after the
// handler, in the parent as in the child, whose copy of it is the parent's to send. The child's
// one thread holds the lock in its own name, as the forking thread held it.
__attribute__((constructor(101))) void handleForks()
{
    processId();
    static std::optional<Lock> forking;
    static thread_local bool inReport __attribute__((tls_model("initial-exec"))) = false;
    pthread_atfork(
        [] {
            inReport = heldHere();
            forking.emplace();
            if (!inReport) {
                flush();
            }
        },
        [] { forking.reset(); },
        [] {
            ownThread = 0; // the child is a thread of its own, with no other
            ownProcess = static_cast<long>(getpid());
            waiting = 0;
            forgetPending();
            forgetBatch();
            holder.store(thisThread());
            if (inReport) {
                inheritReport();
            }
            forking.reset();
        });
}

// The line being reported: static, since the probe may allocate nothing, and under the lock.
std::array<char, 16384> line{};

std::atomic<bool> catching{false};

bool withStacks()
{
    return settings().stacks;
}

// Whether the line being reported, which the program made at byte `at` of its output, gets its
// stack: not past the bounds that the reader of the report keeps, if it gave any, since there
// the stack would only be thrown away. Under the lock.
bool stackFor(long at)
{
    long const untilByte = settings().stacksUntil;
    long const atMost = settings().stacksAtMost;
    static long lines = 0;
    bool const within = (untilByte <= 0 || at <= untilByte) && (atMost <= 0 || lines < atMost);
    ++lines;
    return withStacks() && within;
}

long long now()
{
    timespec time{};
    clock_gettime(CLOCK_REALTIME, &time);
    return static_cast<long long>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

std::atomic<long> missed{0}; // calls and events of a handler that the probe could not keep

long callsWritten = 0; // the bytes of the caught writes to the output so far, under the lock

// Reports one event, under the lock, with its stack where it is to be told: unwound here, with
// `unwindHere`, or as kept. What the program sees of errno stays as it was, since a program may
// be reading errno around the very call that allocated.
void reportEvent(Happened& event, bool unwindHere)
{
    if (reportFd() <= 0) {
        return;
    }
    // Past the reader's bounds an event's byte is at least what the caught writes wrote.
    if (countedPast(event, std::max(event.written, callsWritten))) {
        return;
    }
    int const savedErrno = errno;
    struct stat file {};
    long const reached = !catching.load(std::memory_order_relaxed) &&
                                 fstat(STDOUT_FILENO, &file) == 0 && S_ISREG(file.st_mode)
                             ? file.st_size
                             : -1;
    int const base =
        std::snprintf(line.data(), line.size(), probe::eventFormat, event.kind,
                      static_cast<std::size_t>(event.returned), event.live, event.written, reached,
                      event.began, event.pendingC, event.pendingCout);
    std::size_t length = base > 0 ? static_cast<std::size_t>(base) : 0;
    // A forked child's event says whose it is: the child counts the blocks of its own heap.
    if (long const process = processId(); startedAs != 0 && process != startedAs) {
        int const more =
            std::snprintf(line.data() + length, line.size() - length, probe::forkedFormat, process);
        length += more > 0 ? static_cast<std::size_t>(more) : 0;
    }
    if (stackFor(event.written)) {
        if (unwindHere) {
            unwind(event.stack, false);
            event.stacked = true;
        }
        if (event.stacked) {
            length = appendStack(length, event.stack);
        }
    }
    length = std::min(length, line.size() - 1);
    line.at(length++) = '\n';
    errno = savedErrno;
    batch(line.data(), length);
}

// An event that the holder of the lock makes itself: counted and reported at once.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the fields of an event's line, in order
void reportEvent(char kind, std::size_t size, long written)
{
    // Static and under the lock, as the line is: a program in a small stack keeps running.
    static Happened event;
    live += kind == probe::allocated ? 1 : -1;
    mostLive = std::max(mostLive, live);
    event.kind = kind;
    event.returned = static_cast<long>(size);
    event.live = live;
    event.written = written;
    event.pendingC = pendingInC();
    event.pendingCout = pendingInCout();
    event.began = now();
    event.stacked = false;
    reportEvent(event, true);
}

// Reports a caught call, under the lock.
void reportCall(Happened const& call)
{
    long const written = callsWritten;
    callsWritten += call.kind == 'w' && call.returned > 0 ? call.returned : 0;
    if (countedPast(call, written)) {
        return;
    }
    int const base =
        std::snprintf(line.data(), line.size(), probe::callFormat, call.kind, call.returned,
                      processId(), call.began, call.source, call.buffering);
    std::size_t length = base > 0 ? static_cast<std::size_t>(base) : 0;
    if (stackFor(written) && call.stacked) {
        length = appendStack(length, call.stack);
    }
    length = std::min(length, line.size() - 1);
    line.at(length++) = '\n';
    batch(line.data(), length);
}

Pending pending;

// The slots are free again once every one is reported.
void reportPending(bool untilHolder)
{
    if (reportInherited()) {
        return; // reported once the parent's report that the child goes on with is done
    }
    for (;;) {
        std::size_t const taken = pending.taken.load();
        if (taken == 0) {
            return;
        }
        std::size_t const kept = std::min(taken, pending.calls.size());
        while (pending.reported < kept &&
               !(untilHolder && !pending.beforeHolder.at(pending.reported))) {
            Happened& next = pending.calls.at(pending.reported++);
            if (probe::isEvent(next.kind)) {
                reportEvent(next, false);
            } else if (next.kind == 's') {
                reportStill(next);
            } else {
                reportCall(next);
            }
        }
        if (untilHolder) {
            return;
        }
        // Free the slots, unless a handler took another meanwhile: that one is reported too.
        std::size_t expected = taken;
        if (pending.reported == kept && pending.taken.compare_exchange_strong(expected, 0)) {
            pending.reported = 0;
            return;
        }
    }
}

void forgetPending()
{
    pending.taken = 0;
    pending.reported = 0;
}

// An event of a signal handler that runs while its own thread holds the lock, as an allocation
// in a handler that came during a report: counted at once, its stack kept, and reported by the
// holder after the line that it interrupted.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the fields of an event's line, in order
void keepPendingEvent(char kind, std::size_t size, long written)
{
    live += kind == probe::allocated ? 1 : -1;
    mostLive = std::max(mostLive, live);
    std::size_t const slot = pending.taken.fetch_add(1);
    if (slot >= pending.calls.size()) {
        ++missed;
        return;
    }
    Happened& event = pending.calls.at(slot);
    pending.beforeHolder.at(slot) = false;
    event.kind = kind;
    event.returned = static_cast<long>(size);
    event.live = live;
    event.written = written;
    event.pendingC = pendingInC();
    event.pendingCout = pendingInCout();
    event.began = now();
    event.stacked = withStacks();
    if (event.stacked) {
        unwind(event.stack, false);
    }
    std::atomic_signal_fence(std::memory_order_release);
    markKept();
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the fields of an event's line, in order
void countEvent(char kind, std::size_t size, long written)
{
    if (heldHere()) {
        keepPendingEvent(kind, size, written);
        return;
    }
    Lock const lock;
    reportEvent(kind, size, written);
}

std::atomic<bool> endReported{false};

// Writes the totals when the program exits, after main's objects are gone. What static objects
// older than the probe's release, as a global container does, is reported after them.
struct Reporter {
    Reporter() = default;
    Reporter(Reporter const&) = delete;
    Reporter& operator=(Reporter const&) = delete;
    ~Reporter()
    {
        if (reportFd() > 0 && processId() != startedAs) {
            // A forked child that exits: its events are in the report, and the totals are the
            // program's first process's to give. What comes after, as the library's last flush,
            // goes at once.
            flushAtEnd();
            sendEachAtOnce();
        } else if (reportFd() > 0) {
            Lock const lock;
            reportPending(false); // before the totals, which end the report
            if (missed > 0) {
                int const length =
                    std::snprintf(line.data(), line.size(), probe::missedFormat, missed.load());
                report(line.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
            }
            int const length = std::snprintf(line.data(), line.size(), probe::totalsFormat,
                                             allocations.load(), mostLive, live);
            report(line.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
            // What comes after the totals, as the releases of a global container, and the
            // library's last flush, goes at once: nothing after them sends the batch.
            sendEachAtOnce();
            endReported = true;
        }
    }
} const reporter;

} // namespace alloc_probe

#pragma GCC visibility pop
