// The report's batch: its lines gathered in a buffer of the process's own and sent in one call
// once it is full, and wherever a line could otherwise wait or be lost: before each write and
// read that the probe catches, at a line that its reader waits for, before the process starts
// another program or forks, and at every way the process ends. The signals that end a process
// by default, which the program leaves at that, are taken so that the batch goes first.
#include "probe.h"
#include "probe_report.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <sys/socket.h>
#include <sys/syscall.h>

#pragma GCC visibility push(hidden)

namespace alloc_probe {

namespace {

// Static, since the probe may allocate nothing, and under the lock, as the line is. `used` grows
// only once a line is whole in it, so that what it counts is always whole lines.
std::array<char, 65536> batched{};
std::atomic<std::size_t> used{0};
std::atomic<bool> sending{false}; // the batch is being sent
std::atomic<bool> eachAtOnce{false};

// A report to a standard descriptor, as to a terminal beside the program's own output, is read
// as it comes, each line where it falls among the program's: it goes a line at a time.
bool atOnce()
{
    return eachAtOnce.load(std::memory_order_relaxed) || reportFd() <= STDERR_FILENO;
}

// How the report's descriptor keeps what each process sends apart from what the others send.
// A socket of records (the harness's) keeps each send whole; a pipe keeps whole each write of
// at most PIPE_BUF bytes, and no more. Asked once: a forked child shares the descriptor.
enum class Kept : unsigned char { Unknown, Records, Stream };
std::atomic<Kept> kept{Kept::Unknown};
constexpr std::size_t streamPiece = PIPE_BUF;
std::atomic<bool> shared{false};    // another process may send on the descriptor too
std::atomic<bool> inherited{false}; // the parent's report, which a forked child goes on with

Kept keptBy(int fd)
{
    Kept known = kept.load(std::memory_order_relaxed);
    if (known == Kept::Unknown) {
        int type = 0;
        socklen_t size = sizeof type;
        bool const records = syscall(SYS_getsockopt, fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 &&
                             (type == SOCK_SEQPACKET || type == SOCK_DGRAM);
        known = records ? Kept::Records : Kept::Stream;
        kept.store(known, std::memory_order_relaxed);
    }
    return known;
}

// The bytes of `text` up to at most `most` of them, cut after its last line end within them
// where it has one: a line longer than `most` goes in pieces, since nothing keeps it whole.
std::size_t wholeLinesWithin(char const* text, std::size_t length, std::size_t most)
{
    if (length <= most) {
        return length;
    }
    for (std::size_t end = most; end > 0; --end) {
        if (text[end - 1] == '\n') {
            return end;
        }
    }
    return most;
}

// A call that fails for good: a report that cannot be written must not pass for none; the
// call itself, since the probe stands in for _Exit.
[[noreturn]] void unsent()
{
    syscall(SYS_exit_group, 125);
    __builtin_unreachable();
}

// One piece of the report, whole: a call that a signal interrupts before it sends anything is
// made again; one that takes only part of it, as a pipe may for a piece longer than PIPE_BUF, is
// made again for the rest. On a socket it is sent, which keeps it out of a trace of the
// program's own writes; anywhere else, it is written. The calls are the kernel's own, not the
// C library's, which a thread's cancellation could end in the middle of the probe's work.
// Returns false where a socket of records refuses a piece as too large for it. A forked child
// that goes on with its parent's report, as after a call that the fork's signal interrupted,
// sends none of it.
bool sendPiece(char const* text, std::size_t length, bool& socket)
{
    for (std::size_t done = 0; done < length && !inherited.load(std::memory_order_relaxed);) {
        long put = socket ? syscall(SYS_sendto, reportFd(), text + done, length - done,
                                    MSG_NOSIGNAL, nullptr, 0)
                          : syscall(SYS_write, reportFd(), text + done, length - done);
        if (put == -1 && errno == ENOTSOCK && socket) {
            socket = false;
            continue;
        }
        if (put == -1 && errno == EINTR) {
            continue;
        }
        if (put == -1 && errno == EMSGSIZE && done == 0) {
            return false;
        }
        if (put <= 0) {
            unsent();
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// Bytes of the report, all of them, in pieces of whole lines that arrive whole and apart from
// any other process's: a record each on a socket of records, as large as a batch, and halved
// where the socket's buffer is smaller; anywhere else, PIPE_BUF bytes at most once another
// process may send there too, and all at once while this one alone does.
void send(char const* text, std::size_t length)
{
    int const savedErrno = errno;
    sending = true;
    bool socket = true;
    static std::atomic<std::size_t> recordAtMost{batched.size()};
    while (length > 0 && !inherited.load(std::memory_order_relaxed)) {
        bool const records = keptBy(reportFd()) == Kept::Records;
        bool const alone =
            !shared.load(std::memory_order_relaxed) && (startedAs == 0 || processId() == startedAs);
        std::size_t const most = records ? recordAtMost.load() : alone ? length : streamPiece;
        std::size_t const piece = wholeLinesWithin(text, length, most);
        if (!sendPiece(text, piece, socket)) {
            if (most <= streamPiece) {
                unsent();
            }
            recordAtMost = most / 2;
            continue;
        }
        text += piece;
        length -= piece;
    }
    sending = false;
    errno = savedErrno;
}

// The counts of the events and calls past the reader's bounds since the last line of them.
struct Past : probe::PastCounts {
    bool reached = false; // the bounds, for good
};
Past past;
long linesWithin = 0; // the events and calls sent, each of which the reader keeps

// Adds the line of counts to the batch, where there is one.
void addPast()
{
    if (past.events == 0 && past.calls == 0 && past.elsewhere == 0) {
        return;
    }
    std::array<char, 512> text{};
    int const length =
        std::snprintf(text.data(), text.size(), probe::pastFormat, past.events, past.allocations,
                      past.lastLive, past.mostLive, past.calls, past.writes, past.bytes, past.reads,
                      past.elsewhere, past.elsewhereBytes, past.first, past.byCount);
    past = Past{};
    past.reached = true;
    if (length <= 0) {
        return;
    }
    std::size_t const at = used.load(std::memory_order_relaxed);
    if (static_cast<std::size_t>(length) > batched.size() - at) {
        send(batched.data(), at);
        used = 0;
    }
    std::size_t const from = used.load(std::memory_order_relaxed);
    std::memcpy(batched.data() + from, text.data(), static_cast<std::size_t>(length));
    used.store(from + static_cast<std::size_t>(length), std::memory_order_release);
}

} // namespace

bool countedPast(Happened const& happened, long at)
{
    long const untilByte = settings().stacksUntil;
    long const atMost = settings().stacksAtMost;
    bool const event = probe::isEvent(happened.kind);
    // A report sent a line at a time, as after the totals, keeps no counts back: its reader
    // counts what it does not keep itself.
    if (untilByte <= 0 || atMost <= 0 || atOnce()) {
        return false;
    }
    if (!past.reached && happened.kind != 'o') {
        bool const byBytes = at > untilByte;
        if (!byBytes && linesWithin < atMost) {
            ++linesWithin;
            return false;
        }
        past.reached = true;
        past.first = happened.began;
        past.byCount = byBytes ? 0 : 1;
    }
    if (!past.reached) {
        return false;
    }
    if (event) {
        ++past.events;
        past.allocations += happened.kind == '+' ? 1 : 0;
        past.lastLive = happened.live;
        past.mostLive = std::max(past.mostLive, happened.live);
    } else if (happened.kind == 'o') {
        ++past.elsewhere;
        past.elsewhereBytes += std::max(happened.returned, 0L);
    } else {
        ++past.calls;
        bool const wrote = happened.kind == 'w' && happened.returned > 0;
        past.writes += wrote ? 1 : 0;
        past.bytes += wrote ? happened.returned : 0;
#ifdef ALLOC_PROBE_CATCHES_CALLS
        past.reads += happened.kind == 'r' && happened.returned >= 0 &&
                              processId() == static_cast<long>(startedAs)
                          ? 1
                          : 0;
#endif
    }
    return true;
}

void forgetPast()
{
    bool const reached = past.reached;
    past = Past{};
    past.reached = reached;
}

void flush()
{
    if (inherited.load(std::memory_order_relaxed)) {
        used = 0;
        return;
    }
    addPast();
    std::size_t const length = used.load(std::memory_order_relaxed);
    if (length > 0 && reportFd() > 0) {
        int const savedErrno = errno;
        send(batched.data(), length);
        used = 0;
        errno = savedErrno;
    }
}

void flushLines()
{
    if (used.load(std::memory_order_relaxed) > 0) {
        flush();
    }
}

void batch(char const* text, std::size_t length)
{
    if (inherited.load(std::memory_order_relaxed)) {
        return;
    }
    addPast(); // the counts of what came before this line
    std::size_t const before = used.load(std::memory_order_relaxed);
    if (atOnce() || length > batched.size() - before) {
        flush();
    }
    if (length > batched.size()) {
        send(text, length);
        return;
    }
    std::size_t const at = used.load(std::memory_order_relaxed);
    std::memcpy(batched.data() + at, text, length);
    used.store(at + length, std::memory_order_release);
    if (atOnce()) {
        flush();
    }
}

void report(char const* text, std::size_t length)
{
    batch(text, length);
    flush();
}

void shareReport()
{
    shared = true;
}

void inheritReport()
{
    inherited = true;
}

bool reportInherited()
{
    return inherited.load(std::memory_order_relaxed);
}

void endInheritedReport()
{
    if (inherited.exchange(false)) {
        used = 0;
        sending = false;
    }
}

void sendEachAtOnce()
{
    eachAtOnce = true;
}

void forgetBatch()
{
    used = 0;
    sending = false;
}

void flushAtEnd()
{
    if (reportFd() <= 0) {
        return;
    }
    if (!heldHere()) {
        Lock const lock;
        reportPending(false);
        flush();
    } else if (reportInherited()) {
        // A forked child that never went back to its parent's report: its own lines go.
        endInheritedReport();
        reportPending(false);
        flush();
    } else if (!sending) {
        // This thread was adding to the batch, and never goes on: its whole lines go.
        flush();
    }
}

#ifdef ALLOC_PROBE_CATCHES_CALLS
namespace {

// The signals that end a process by default, and that the program is not known to leave so:
// each is the probe's while the program leaves it at its default, and the program's own once it
// sets an action for it. A debugger's SIGTRAP is left alone.
constexpr std::array<int, 14> flushedSignals = {SIGHUP,    SIGINT,  SIGQUIT, SIGPIPE, SIGALRM,
                                                SIGTERM,   SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ,
                                                SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};

bool flushes(int signal)
{
    return std::find(flushedSignals.begin(), flushedSignals.end(), signal) != flushedSignals.end();
}

// The batch goes, then the signal comes again at its default, to end the process as it would
// have; it is blocked until this handler returns.
void onFlushed(int signal, siginfo_t* /*info*/, void* /*context*/)
{
    int const savedErrno = errno;
    flushAtEnd();
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    probeTakes.at(static_cast<std::size_t>(signal)) = false;
    realSigaction(signal, &byDefault, nullptr);
    static_cast<void>(raise(signal));
    errno = savedErrno;
}

// Before the program starts, for each such signal that it starts with at its default.
__attribute__((constructor(106))) void takeFlushedSignals()
{
    if (reportFd() <= 0) {
        return;
    }
    for (int const signal : flushedSignals) {
        struct sigaction before {};
        if (takenByProbe(signal) || realSigaction(signal, nullptr, &before) != 0 ||
            before.sa_handler != SIG_DFL || (before.sa_flags & SA_SIGINFO) != 0) {
            continue;
        }
        struct sigaction mine {};
        mine.sa_sigaction = onFlushed;
        mine.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
        sigemptyset(&mine.sa_mask);
        if (realSigaction(signal, &mine, nullptr) == 0) {
            programsActions.at(static_cast<std::size_t>(signal)) = before;
            probeTakes.at(static_cast<std::size_t>(signal)) = true;
        }
    }
}

} // namespace

void giveBackIfFlushing(int signal)
{
    if (!flushes(signal) || !takenByProbe(signal)) {
        return;
    }
    probeTakes.at(static_cast<std::size_t>(signal)) = false;
    realSigaction(signal, &programsActions.at(static_cast<std::size_t>(signal)), nullptr);
}
#endif

} // namespace alloc_probe

#pragma GCC visibility pop
