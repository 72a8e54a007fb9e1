// The allocation probe: a replacement of the global operator new and operator delete, linked
// into the probed builds of the programs only. It reports every allocation and release as it
// happens, with the byte of standard output it happened at, and can make one allocation fail as
// if memory had run out. probe_report.h gives the environment it reads and the report's lines.
#include "probe_report.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>
#include <optional>
#include <string_view>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/futex.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <spawn.h>
#include <stdio_ext.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

namespace {

// The alignment of memory from a plain new, which malloc gives.
constexpr std::align_val_t plain{alignof(std::max_align_t)};

std::atomic<long> allocations{0};
long live = 0;     // under the lock, as is every line
long mostLive = 0; // likewise

// The one lock of the probe, which a program's threads take in turn to count and report an
// event: one word, the id of the thread that holds it or 0, taken by compare-and-swap, so that
// a call caught in a signal handler of that thread, at whatever moment, sees that its own
// thread holds it and never waits for it. A thread that finds it held sleeps on the word (a
// futex, since a mutex may need memory) until it is freed.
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

// The calls that a signal handler made while its own thread held the lock: the holder reports
// them before it lets the lock go; a forked child forgets the parent's.
void reportPending(bool untilHolder);
void forgetPending();

struct Lock {
    Lock()
    {
        int const self = thisThread();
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
    Lock(Lock const&) = delete;
    Lock& operator=(Lock const&) = delete;
    ~Lock()
    {
        reportPending(false);
        holder.store(0);
        if (waiting.load() > 0) {
            syscall(SYS_futex, &holder, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
        }
    }
};

long fromEnvironment(char const* name)
{
    char const* const text = std::getenv(name);
    return text == nullptr ? 0 : std::strtol(text, nullptr, 10);
}

// What the probe is asked for, read from the environment once, at its first use or before the
// program's own start-up, whichever comes first (probe_report.h gives the variables).
struct Settings {
    int fd = 0;
    long failAt = 0;
    bool stacks = false;
    long stacksUntil = 0;
    long stacksAtMost = 0;
    bool calls = false;
};

Settings const& settings()
{
    static Settings const read = [] {
        Settings asked;
        asked.fd = static_cast<int>(fromEnvironment(probe::fdVariable));
        asked.failAt = fromEnvironment(probe::failVariable);
        asked.stacks = fromEnvironment(probe::stacksVariable) == 1;
        asked.stacksUntil = fromEnvironment(probe::stacksUntilVariable);
        asked.stacksAtMost = fromEnvironment(probe::stacksAtMostVariable);
        asked.calls = fromEnvironment(probe::callsVariable) == 1;
        return asked;
    }();
    return read;
}

// The report's descriptor: the one named, until the probe moves it out of the program's way.
std::atomic<int>& reportDescriptor()
{
    static std::atomic<int> fd{settings().fd};
    return fd;
}

int reportFd()
{
    return reportDescriptor().load(std::memory_order_relaxed);
}

// Where the report's descriptor goes, far above those that a program opens, and closed on exec,
// so that the program's own first open gets the descriptor it gets by hand and a program that
// it runs gets none.
constexpr int reportMovedTo = 1000;

// Once read, the probe's variables leave the environment, and in the probe loaded into a
// program built elsewhere so does its own entry of LD_PRELOAD: the program sees the environment
// that it has when run by hand, and a program that it starts, a shell say, gets no probe and
// writes no report of its own.
__attribute__((constructor(101))) void forgetEnvironment()
{
    // A process forked while another thread held the probe's lock would start with it held
    // for good, and wait for it at its first event: the fork waits for the lock instead, and
    // both processes go on with it free.
    static std::optional<Lock> forking;
    pthread_atfork([] { forking.emplace(); }, [] { forking.reset(); },
                   [] {
                       ownThread = 0; // the child is a thread of its own, with no other
                       waiting = 0;
                       forgetPending();
                       forking.reset();
                   });
    if (int const named = reportFd(); named > STDERR_FILENO) {
        int const moved = fcntl(named, F_DUPFD_CLOEXEC, reportMovedTo);
        if (moved >= 0) {
            reportDescriptor().store(moved);
            close(named);
        }
    }
    for (char const* name :
         {probe::fdVariable, probe::failVariable, probe::stacksVariable, probe::stacksUntilVariable,
          probe::stacksAtMostVariable, probe::callsVariable}) {
        unsetenv(name);
    }
#ifdef ALLOC_PROBE_PRELOADED
    Dl_info self{};
    char const* const preload = std::getenv("LD_PRELOAD");
    if (preload == nullptr ||
        dladdr(reinterpret_cast<void*>(&forgetEnvironment), &self) == 0 || // NOLINT: a function
        self.dli_fname == nullptr) {
        return;
    }
    // The entries, separated by blanks or colons, less this library; kept in a static buffer,
    // since setenv copies it.
    static std::array<char, 4096> others{};
    std::size_t length = 0;
    std::string_view rest = preload;
    while (!rest.empty()) {
        std::size_t const end = std::min(rest.find_first_of(" :"), rest.size());
        std::string_view const entry = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (entry.empty() || entry == self.dli_fname) {
            continue;
        }
        if (length + entry.size() + 2 > others.size()) {
            return; // too long to rewrite: left as it is
        }
        if (length > 0) {
            others.at(length++) = ' ';
        }
        std::copy(entry.begin(), entry.end(), others.begin() + static_cast<long>(length));
        length += entry.size();
    }
    others.at(length) = '\0';
    if (length == 0) {
        unsetenv("LD_PRELOAD");
    } else {
        setenv("LD_PRELOAD", others.data(), 1);
    }
#endif
}

// One line of the report, written in one call. On a socket it is sent, which keeps it out of a
// trace of the program's own writes; anywhere else, it is written.
void report(char const* text, std::size_t length)
{
    ssize_t put = send(reportFd(), text, length, MSG_NOSIGNAL);
    if (put == -1 && errno == ENOTSOCK) {
        put = write(reportFd(), text, length);
    }
    if (put != static_cast<ssize_t>(length)) {
        // A report that cannot be written must not pass for none; the call itself, since the
        // probe stands in for _Exit.
        syscall(SYS_exit_group, 125);
    }
}

// The line being reported: static, since the probe may allocate nothing, and under the lock.
std::array<char, 16384> line{};

// The stacks reported so far, each whole the first time and by its number after that, so that
// a loop's events cost one unwinding each and no lookup of symbols. Static and under the lock,
// as the line is; once the table is full, a new stack is reported whole every time.
struct Unwound {
    std::array<std::uintptr_t, 64> addresses{};
    std::size_t count = 0;
};

class Stacks {
  public:
    // The number of `stack` among those reported, and whether it was new; -1 where it is new
    // and the table has no room left for it.
    long numberOf(Unwound const& stack, bool& added)
    {
        std::uint64_t hash = 14695981039346656037ULL; // FNV-1a over the addresses
        for (std::size_t i = 0; i < stack.count; ++i) {
            hash = (hash ^ stack.addresses.at(i)) * 1099511628211ULL;
        }
        hash |= 1; // 0 marks an empty slot
        for (std::size_t probe = 0; probe < slots; ++probe) {
            std::size_t const at = (hash + probe) % slots;
            Slot& slot = table_.at(at);
            if (slot.hash == 0) {
                if (used_ * 4 >= slots * 3) { // full enough: keep the lookups short
                    added = true;
                    return -1;
                }
                slot.hash = hash;
                slot.stack = stack;
                slot.number = static_cast<long>(used_++);
                added = true;
                return slot.number;
            }
            if (slot.hash == hash && slot.stack.count == stack.count &&
                std::equal(stack.addresses.begin(),
                           stack.addresses.begin() + static_cast<long>(stack.count),
                           slot.stack.addresses.begin())) {
                added = false;
                return slot.number;
            }
        }
        added = true;
        return -1;
    }

  private:
    static constexpr std::size_t slots = 2048;
    struct Slot {
        std::uint64_t hash = 0;
        long number = 0;
        Unwound stack;
    };
    std::array<Slot, slots> table_{};
    std::size_t used_ = 0;
};

Stacks reported;

// The program's own file, as the kernel names it, read once; the loader names it "".
char const* programPath()
{
    static std::array<char, 4096> path{};
    if (path.front() == '\0') {
        // readlink is one system call: it takes none of the C library's locks.
        ssize_t const length = readlink("/proc/self/exe", path.data(), path.size() - 1);
        path.at(length > 0 ? static_cast<std::size_t>(length) : 0) = '\0';
    }
    return path.front() == '\0' ? nullptr : path.data();
}

// The module that an address of code lies in: its path and the bias that the loader added to
// its addresses, so that the address less the bias is the one its file gives.
struct Module {
    char const* path = nullptr;
    std::uintptr_t bias = 0;
};

// Looked up without the loader's lock, which dladdr takes: a thread in dlopen holds that lock
// while a constructor of the library that it loads allocates and waits for the probe's, so the
// probe, which holds its own here, must never wait for the loader's. Its names of symbols are
// left to the reader of the report, which has the modules' files.
Module moduleOf(std::uintptr_t pc)
{
    Module module;
    void* const address = reinterpret_cast<void*>(pc); // NOLINT: a pc
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 35)
    dl_find_object found{};
    if (_dl_find_object(address, &found) != 0 || found.dlfo_link_map == nullptr) {
        return module;
    }
    module.bias = found.dlfo_link_map->l_addr;
    char const* const name = found.dlfo_link_map->l_name;
    module.path = name != nullptr && name[0] != '\0' ? name : programPath();
#else
    // Without a lookup free of locks: dladdr's, and its hold on the loader's lock.
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return module;
    }
    module.bias = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    module.path = info.dli_fname;
#endif
    return module;
}

// Unwinds the calling thread's stack into `into`, innermost frame first. In a signal handler,
// `interrupted` leaves out the frames of the handler: the stack begins at the frame that the
// signal interrupted, where the unwinder can tell it. `passed` tells whether a signal further
// out interrupted the thread at `watched`.
void unwind(Unwound& into, bool interrupted, std::uintptr_t watched = 0, bool* passed = nullptr)
{
    struct Unwinding {
        Unwound* all;
        std::size_t interrupted; // the first frame that a signal interrupted, or the capacity
        std::uintptr_t watched;
        bool passed; // whether a later frame that a signal interrupted was at `watched`
    } unwinding{&into, into.addresses.size(), watched, false};
    into.count = 0;
    _Unwind_Backtrace(
        [](_Unwind_Context* context, void* data) {
            auto& state = *static_cast<Unwinding*>(data);
            Unwound& all = *state.all;
            if (all.count == all.addresses.size()) {
                return _URC_END_OF_STACK;
            }
            int exact = 0;
            all.addresses.at(all.count) = _Unwind_GetIPInfo(context, &exact);
            if (exact != 0 && state.interrupted == all.addresses.size()) {
                state.interrupted = all.count;
            } else if (exact != 0 && all.addresses.at(all.count) == state.watched) {
                state.passed = true;
            }
            ++all.count;
            return _URC_NO_REASON;
        },
        &unwinding);
    if (passed != nullptr) {
        *passed = unwinding.passed;
    }
    if (interrupted && unwinding.interrupted < into.count) {
        std::copy(into.addresses.begin() + static_cast<long>(unwinding.interrupted),
                  into.addresses.begin() + static_cast<long>(into.count), into.addresses.begin());
        into.count -= unwinding.interrupted;
    }
}

// Appends `stack` to `line` from `length` on, and returns the new length: its number, and the
// first time its frames. Under the lock.
std::size_t appendStack(std::size_t length, Unwound const& stack)
{
    bool added = false;
    long const number = reported.numberOf(stack, added);
    if (number >= 0) {
        int const put =
            std::snprintf(line.data() + length, line.size() - length, probe::stackFormat, number);
        if (put < 0 || static_cast<std::size_t>(put) >= line.size() - length) {
            return length;
        }
        length += static_cast<std::size_t>(put);
    }
    for (std::size_t i = 0; added && i < stack.count && length < line.size(); ++i) {
        // A return address may lie past the end of its function, after a call that does not
        // return: the call itself, a byte before it, is in the function.
        std::uintptr_t const pc = stack.addresses.at(i) - (i == 0 ? 0 : 1);
        Module const module = moduleOf(pc);
        if (module.path == nullptr) {
            continue;
        }
        int const put =
            std::snprintf(line.data() + length, line.size() - length, probe::frameFormat,
                          static_cast<unsigned long>(stack.addresses.at(i) - module.bias));
        if (put < 0 || static_cast<std::size_t>(put) >= line.size() - length) {
            break;
        }
        length += static_cast<std::size_t>(put);
        // The path, which may hold any byte but a null, with those that would end a frame or
        // the line written as the reader undoes them.
        for (char const* c = module.path; *c != '\0' && length + 2 < line.size(); ++c) {
            if (*c == '\n' || *c == '\t' || *c == '\\') {
                line.at(length++) = '\\';
            }
            line.at(length++) = *c == '\n' ? 'n' : *c == '\t' ? 't' : *c;
        }
    }
    return length;
}

// Set once the probe catches the calls, whose sizes cut the output into writes: an event then
// needs no size of standard output's file.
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

// What the probe reports: a call caught ('w', 'r' or 'o': what it returned, when it began) or
// an event ('+' or '-': its size, the number live after it, what the program had written by
// then, when it came), and where it is to be told, the stack that made it.
struct Happened {
    char kind = 'w';
    long returned = 0; // or the size
    long live = 0;
    long written = -1;
    long long began = 0;
    bool stacked = false;
    Unwound stack;
};

std::atomic<long> missed{0}; // calls and events of a handler that the probe could not keep

// Reports one event, under the lock, with its stack where it is to be told: unwound here, with
// `unwindHere`, or as kept. What the program sees of errno stays as it was, since a program may
// be reading errno around the very call that allocated.
void reportEvent(Happened& event, bool unwindHere)
{
    if (reportFd() <= 0) {
        return;
    }
    int const savedErrno = errno;
    struct stat file {};
    long const reached = !catching.load(std::memory_order_relaxed) &&
                                 fstat(STDOUT_FILENO, &file) == 0 && S_ISREG(file.st_mode)
                             ? file.st_size
                             : -1;
    int const base = std::snprintf(line.data(), line.size(), probe::eventFormat, event.kind,
                                   static_cast<std::size_t>(event.returned), event.live,
                                   event.written, reached, event.began);
    std::size_t length = base > 0 ? static_cast<std::size_t>(base) : 0;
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
    report(line.data(), length);
}

// An event that the holder of the lock makes itself: counted and reported at once.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the fields of an event's line, in order
void reportEvent(char kind, std::size_t size, long written)
{
    // Static and under the lock, as the line is: a program in a small stack keeps running.
    static Happened event;
    live += kind == '+' ? 1 : -1;
    mostLive = std::max(mostLive, live);
    event.kind = kind;
    event.returned = static_cast<long>(size);
    event.live = live;
    event.written = written;
    event.began = now();
    event.stacked = false;
    reportEvent(event, true);
}

// Reports a caught call, under the lock.
void reportCall(Happened const& call)
{
    static long written = 0; // by the writes caught before this one
    int const base = std::snprintf(line.data(), line.size(), probe::callFormat, call.kind,
                                   call.returned, static_cast<long>(getpid()), call.began);
    std::size_t length = base > 0 ? static_cast<std::size_t>(base) : 0;
    if (stackFor(written) && call.stacked) {
        length = appendStack(length, call.stack);
    }
    written += call.kind == 'w' && call.returned > 0 ? call.returned : 0;
    length = std::min(length, line.size() - 1);
    line.at(length++) = '\n';
    report(line.data(), length);
}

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
Pending pending;

// Reports the pending calls, those made before the holder's own call only where `untilHolder`
// is set; the slots are free again once every one is reported. Under the lock.
void reportPending(bool untilHolder)
{
    for (;;) {
        std::size_t const taken = pending.taken.load();
        if (taken == 0) {
            return;
        }
        std::size_t const kept = std::min(taken, pending.calls.size());
        while (pending.reported < kept &&
               !(untilHolder && !pending.beforeHolder.at(pending.reported))) {
            Happened& next = pending.calls.at(pending.reported++);
            if (next.kind == '+' || next.kind == '-') {
                reportEvent(next, false);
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
    live += kind == '+' ? 1 : -1;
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
    event.began = now();
    event.stacked = withStacks();
    if (event.stacked) {
        unwind(event.stack, false);
    }
    std::atomic_signal_fence(std::memory_order_release);
}

// Counts and reports an event: at once, or, in a handler that runs while its own thread holds
// the lock, once the holder may.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the fields of an event's line, in order
void countEvent(char kind, std::size_t size, long written)
{
    if (holder.load() == thisThread()) {
        keepPendingEvent(kind, size, written);
        return;
    }
    Lock const lock;
    reportEvent(kind, size, written);
}

// What the program has written to standard output, buffered or not, for an event's report, or
// -1 where standard output cannot tell: as ftell tells it, the descriptor's offset and what C
// stdio holds unwritten, but without standard output's lock, which ftell takes. A thread in
// fflush holds that lock while its write waits for the probe's; and a signal handler that
// allocates may have interrupted its own thread in the middle of taking it.
long writtenSoFar()
{
    if (reportFd() <= 0) {
        return -1;
    }
    int const savedErrno = errno;
    off_t const reached = lseek(STDOUT_FILENO, 0, SEEK_CUR);
    long const written =
        reached < 0 ? -1 : static_cast<long>(reached) + static_cast<long>(__fpending(stdout));
    errno = savedErrno;
    return written;
}

// Every block carries its size in a header of its own, so that a release can report it; the
// header keeps the block's alignment.
std::size_t headerFor(std::align_val_t alignment)
{
    auto const align = static_cast<std::size_t>(alignment);
    return align < alignof(std::max_align_t) ? alignof(std::max_align_t) : align;
}

// Allocates as the library's operator new does: when there is no memory, it calls the new
// handler, which may make some, end the program or throw, and tries again; with no handler, it
// throws. The failure that the probe makes is one such lack of memory.
void* allocate(std::size_t size, std::align_val_t alignment)
{
    long const failAt = settings().failAt;
    long const number = ++allocations;
    std::size_t const header = headerFor(alignment);
    // A request too large to count with its header finds no memory, as it finds none from the
    // library's own operator new, and never a block smaller than was asked for.
    bool const tooLarge = size > std::numeric_limits<std::size_t>::max() - 2 * header;
    std::size_t const bytes =
        tooLarge ? 0 : (header + (size == 0 ? 1 : size) + header - 1) / header * header;
    for (bool fail = tooLarge || number == failAt;; fail = tooLarge) {
        void* const block = fail ? nullptr
                            : header == alignof(std::max_align_t)
                                ? std::malloc(bytes)
                                : std::aligned_alloc(header, bytes);
        if (block != nullptr) {
            auto* const memory = static_cast<std::byte*>(block) + header;
            *(reinterpret_cast<std::size_t*>(memory) - 1) = size; // NOLINT: the block's header
            countEvent('+', size, writtenSoFar());
            return memory;
        }
        std::new_handler const handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

// What a nothrow operator new gives: the block, or none where the throwing one throws.
template <typename Allocate>
void* orNull(Allocate allocate) noexcept
{
    try {
        return allocate();
    } catch (std::bad_alloc const&) {
        return nullptr;
    }
}

// Allocates as the library's own operator new does, unseen: for a program with operators of its
// own, whose blocks the probe must neither count nor mark.
void* plainAllocate(std::size_t size, std::align_val_t alignment)
{
    auto const align = static_cast<std::size_t>(alignment);
    bool const aligned = align > alignof(std::max_align_t);
    std::size_t const bytes = size == 0 ? 1 : size;
    // aligned_alloc asks for a multiple of the alignment; one that would wrap finds no memory.
    std::size_t const rounded = (bytes + align - 1) / align * align;
    for (;;) {
        void* const block = !aligned          ? std::malloc(bytes)
                            : rounded < bytes ? nullptr
                                              : std::aligned_alloc(align, rounded);
        if (block != nullptr) {
            return block;
        }
        std::new_handler const handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

// Releases a block. The size reported is the one handed to a sized delete, where the library
// hands one, so that it can be checked against the size allocated; else the block's own.
void release(void* memory, std::align_val_t alignment = plain, std::size_t handed = 0) noexcept
{
    if (memory == nullptr) {
        return;
    }
    std::size_t const size = handed != 0 ? handed : *(static_cast<std::size_t*>(memory) - 1);
    std::free(static_cast<std::byte*>(memory) - headerFor(alignment));
    countEvent('-', size, writtenSoFar());
}

} // namespace

// The sized forms of delete, which a compiler declares only where sized deallocation is on: the
// probe defines them whatever the compiler's setting, and asks which form the program has.
void operator delete(void* memory, std::size_t size) noexcept;
void operator delete[](void* memory, std::size_t size) noexcept;
void operator delete(void* memory, std::size_t size, std::align_val_t alignment) noexcept;
void operator delete[](void* memory, std::size_t size, std::align_val_t alignment) noexcept;

extern "C" {
void* alloc_probe_new(std::size_t size);
void* alloc_probe_new_array(std::size_t size);
void* alloc_probe_new_aligned(std::size_t size, std::align_val_t alignment);
void* alloc_probe_new_array_aligned(std::size_t size, std::align_val_t alignment);
void alloc_probe_delete(void* memory) noexcept;
void alloc_probe_delete_array(void* memory) noexcept;
void alloc_probe_delete_sized(void* memory, std::size_t size) noexcept;
void alloc_probe_delete_array_sized(void* memory, std::size_t size) noexcept;
void alloc_probe_delete_aligned(void* memory, std::align_val_t alignment) noexcept;
void alloc_probe_delete_array_aligned(void* memory, std::align_val_t alignment) noexcept;
void alloc_probe_delete_sized_aligned(void* memory, std::size_t size,
                                      std::align_val_t alignment) noexcept;
void alloc_probe_delete_array_sized_aligned(void* memory, std::size_t size,
                                            std::align_val_t alignment) noexcept;
void* alloc_probe_new_nothrow(std::size_t size, std::nothrow_t const& tag) noexcept;
void* alloc_probe_new_array_nothrow(std::size_t size, std::nothrow_t const& tag) noexcept;
void* alloc_probe_new_aligned_nothrow(std::size_t size, std::align_val_t alignment,
                                      std::nothrow_t const& tag) noexcept;
void* alloc_probe_new_array_aligned_nothrow(std::size_t size, std::align_val_t alignment,
                                            std::nothrow_t const& tag) noexcept;
void alloc_probe_delete_nothrow(void* memory, std::nothrow_t const& tag) noexcept;
void alloc_probe_delete_array_nothrow(void* memory, std::nothrow_t const& tag) noexcept;
void alloc_probe_delete_aligned_nothrow(void* memory, std::align_val_t alignment,
                                        std::nothrow_t const& tag) noexcept;
void alloc_probe_delete_array_aligned_nothrow(void* memory, std::align_val_t alignment,
                                              std::nothrow_t const& tag) noexcept;
}

namespace {

// Whether the single or the array form of one operator, as the link resolved it, is another than
// the probe's.
template <typename Operator>
bool replaced(Operator single, Operator array, Operator probes, Operator probesArray)
{
    return single != probes || array != probesArray;
}

// Whether the program defines an operator new or delete of its own: one of the operators that
// the probe defines only weakly is then not the probe's.
bool stepsAside()
{
    using New = void* (*)(std::size_t);
    using NewAligned = void* (*)(std::size_t, std::align_val_t);
    using NewNothrow = void* (*)(std::size_t, std::nothrow_t const&) noexcept;
    using NewBoth = void* (*)(std::size_t, std::align_val_t, std::nothrow_t const&) noexcept;
    using Delete = void (*)(void*) noexcept;
    using DeleteSized = void (*)(void*, std::size_t) noexcept;
    using DeleteAligned = void (*)(void*, std::align_val_t) noexcept;
    using DeleteBoth = void (*)(void*, std::size_t, std::align_val_t) noexcept;
    using DeleteNothrow = void (*)(void*, std::nothrow_t const&) noexcept;
    using DeleteAlignedNothrow = void (*)(void*, std::align_val_t, std::nothrow_t const&) noexcept;
    static bool const aside =
        replaced<New>(&::operator new, &::operator new[], &alloc_probe_new,
                      &alloc_probe_new_array) ||
        replaced<NewAligned>(&::operator new, &::operator new[], &alloc_probe_new_aligned,
                             &alloc_probe_new_array_aligned) ||
        replaced<NewNothrow>(&::operator new, &::operator new[], &alloc_probe_new_nothrow,
                             &alloc_probe_new_array_nothrow) ||
        replaced<NewBoth>(&::operator new, &::operator new[], &alloc_probe_new_aligned_nothrow,
                          &alloc_probe_new_array_aligned_nothrow) ||
        replaced<Delete>(&::operator delete, &::operator delete[], &alloc_probe_delete,
                         &alloc_probe_delete_array) ||
        replaced<DeleteSized>(&::operator delete, &::operator delete[], &alloc_probe_delete_sized,
                              &alloc_probe_delete_array_sized) ||
        replaced<DeleteAligned>(&::operator delete, &::operator delete[],
                                &alloc_probe_delete_aligned, &alloc_probe_delete_array_aligned) ||
        replaced<DeleteBoth>(&::operator delete, &::operator delete[],
                             &alloc_probe_delete_sized_aligned,
                             &alloc_probe_delete_array_sized_aligned) ||
        replaced<DeleteNothrow>(&::operator delete, &::operator delete[],
                                &alloc_probe_delete_nothrow, &alloc_probe_delete_array_nothrow) ||
        replaced<DeleteAlignedNothrow>(&::operator delete, &::operator delete[],
                                       &alloc_probe_delete_aligned_nothrow,
                                       &alloc_probe_delete_array_aligned_nothrow);
    return aside;
}

// Set once the run's end is reported, by the totals at exit or by quick_exit: the _exit that the
// C library then makes, which a build linked fully static passes through the stand-in, is no
// end of its own.
std::atomic<bool> endReported{false};

// The calls to catch: with callsVariable set, every write to standard output and read of
// standard input that the C library makes traps into the probe (a seccomp filter sends SIGSYS in
// place of the call), which makes the call itself and reports it with the stack that made it,
// unwound here, in the program. Only calls from the C library's own code are caught, and never
// the probe's own call; a program that the program starts, which keeps the filter, has its own
// C library at another address, so none of its calls are. Where the addresses are not
// randomised, or the filter cannot be set, nothing is caught and the report says so by its
// missing first line. A build linked fully static has the C library in its own code, at an
// address of its own where it is position-independent (-static-pie).
#if defined(__x86_64__) || defined(__aarch64__)
#define ALLOC_PROBE_CATCHES_CALLS 1
#if defined(__x86_64__)
constexpr std::uint32_t auditArch = AUDIT_ARCH_X86_64;
#else
constexpr std::uint32_t auditArch = AUDIT_ARCH_AARCH64;
#endif

using Arguments = std::array<long, 3>;

// The holder's own write, made with the lock held: the call, then `calling` cleared. A handler
// that makes a call of its own while its thread holds the lock must tell whether the holder's
// call has reached standard output yet. Before the call `calling` says not; a signal that the
// call itself delays is taken just after it, at holderCalled, before `calling` can be cleared:
// a call interrupted there has been made.
extern "C" long alloc_probe_holder_call(long number, long first, long second, long third,
                                        int* calling);
extern "C" char const alloc_probe_holder_called[];
asm("    .text\n"
    "    .p2align 4\n"
    "    .globl alloc_probe_holder_call\n"
    "    .hidden alloc_probe_holder_call\n"
    "    .globl alloc_probe_holder_called\n"
    "    .hidden alloc_probe_holder_called\n"
    "    .type alloc_probe_holder_call, %function\n"
    "alloc_probe_holder_call:\n"
    "    .cfi_startproc\n"
#if defined(__x86_64__)
    "    mov %rdi, %rax\n"
    "    mov %rsi, %rdi\n"
    "    mov %rdx, %rsi\n"
    "    mov %rcx, %rdx\n"
    "    syscall\n"
    "alloc_probe_holder_called:\n"
    "    movl $0, (%r8)\n"
#else
    "    mov x8, x0\n"
    "    mov x0, x1\n"
    "    mov x1, x2\n"
    "    mov x2, x3\n"
    "    svc 0\n"
    "alloc_probe_holder_called:\n"
    "    str wzr, [x4]\n"
#endif
    "    ret\n"
    "    .cfi_endproc\n"
    "    .size alloc_probe_holder_call, . - alloc_probe_holder_call\n");

// A system call made from the probe's own code: the one call site that the filter lets through.
long directCall(long number, Arguments const& arguments)
{
    int calling = 1;
    return alloc_probe_holder_call(number, arguments[0], arguments[1], arguments[2], &calling);
}

// Set by a thread before it takes the lock to write, cleared once its write is made.
thread_local int holderCalling __attribute__((tls_model("initial-exec"))) = 0;

// The registers of a caught call: its three arguments, and its result.
long argument(ucontext_t const& context, std::size_t n)
{
#if defined(__x86_64__)
    static constexpr std::array<int, 3> registers = {REG_RDI, REG_RSI, REG_RDX};
    return static_cast<long>(context.uc_mcontext.gregs[registers.at(n)]);
#else
    return static_cast<long>(context.uc_mcontext.regs[n]);
#endif
}

void setResult(ucontext_t& context, long value)
{
#if defined(__x86_64__)
    context.uc_mcontext.gregs[REG_RAX] = value;
#else
    context.uc_mcontext.regs[0] = static_cast<unsigned long long>(value);
#endif
}

// Makes a call that a signal handler caught while its own thread holds the lock, and keeps it
// for the holder to report.
long keepPending(char kind, Arguments const& arguments, long number)
{
    std::size_t const slot = pending.taken.fetch_add(1);
    if (slot >= pending.calls.size()) {
        ++missed;
        return directCall(number, arguments);
    }
    Happened& call = pending.calls.at(slot);
    bool const holderYetToCall = holderCalling != 0;
    call.kind = kind;
    call.began = now();
    call.returned = directCall(number, arguments);
    call.stacked = withStacks();
    bool interruptedCalled = false;
    if (call.stacked || holderYetToCall) {
        unwind(call.stack, true, reinterpret_cast<std::uintptr_t>(alloc_probe_holder_called),
               &interruptedCalled);
    }
    pending.beforeHolder.at(slot) = holderYetToCall && !interruptedCalled;
    std::atomic_signal_fence(std::memory_order_release);
    return call.returned;
}

// The standard output that the program started with, where the writes that the probe reports
// go; a write to descriptor 1 once the program has moved it elsewhere is reported apart.
struct Output {
    dev_t device = 0;
    ino_t inode = 0;
};
Output startedWith;

// A write to a descriptor 1 that is closed fails as the output's own.
char kindOfWrite()
{
    struct stat now {};
    bool const elsewhere = fstat(STDOUT_FILENO, &now) == 0 &&
                           (now.st_dev != startedWith.device || now.st_ino != startedWith.inode);
    return elsewhere ? 'o' : 'w';
}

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

int realSigaction(int signal, struct sigaction const* action, struct sigaction* old);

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

// The process that the probe started in: only its own end is reported, not a forked child's.
pid_t startedAs = 0;

// Reports how the program's own process ends, where it ends without the totals: `how` as in
// endingFormat, with the stack where it ended; from a signal's handler, `interrupted`.
void reportEnding(int how, bool interrupted)
{
    if (reportFd() <= 0 || getpid() != startedAs || holder.load() == thisThread()) {
        return;
    }
    auto const unwritten = static_cast<long>(__fpending(stdout));
    Lock const lock;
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

// A write is made and reported under the lock, so that the writes of threads are reported in the
// order in which they reached standard output; a read, which may wait for its input, is made
// first. A call that a signal handler makes while its own thread reports is made at once and
// reported after it.
void onCaught(int signal, siginfo_t* info, void* raw)
{
    constexpr int bySeccomp = 1;      // the kernel's SYS_SECCOMP
    if (info->si_code != bySeccomp) { // a SIGSYS from elsewhere does what it would have done
        toProgramsAction(signal, info, raw);
        return;
    }
    int const savedErrno = errno;
    auto& context = *static_cast<ucontext_t*>(raw);
    long const number = info->si_syscall;
    Arguments const arguments = {argument(context, 0), argument(context, 1), argument(context, 2)};
    char const kind = number == SYS_write || number == SYS_writev ? kindOfWrite() : 'r';
    // Static: the holder's alone, under the lock, as the line is.
    static Happened call;
    if (holder.load() == thisThread()) {
        setResult(context, keepPending(kind, arguments, number));
    } else if (kind != 'r') {
        // A handler's write, while its thread waits for the lock to write, leaves the thread
        // still to make its own.
        int const outerCalling = holderCalling;
        holderCalling = 1;
        {
            Lock const lock;
            call.kind = kind;
            call.began = now();
            call.returned = alloc_probe_holder_call(number, arguments[0], arguments[1],
                                                    arguments[2], &holderCalling);
            setResult(context, call.returned);
            call.stacked = withStacks();
            if (call.stacked) {
                unwind(call.stack, true);
            }
            reportPending(true);
            reportCall(call);
        }
        holderCalling = outerCalling;
    } else {
        long long const began = now();
        long const returned = directCall(number, arguments);
        setResult(context, returned);
        Lock const lock;
        call.kind = kind;
        call.began = began;
        call.returned = returned;
        call.stacked = withStacks();
        if (call.stacked) {
            unwind(call.stack, true);
        }
        reportCall(call);
    }
    errno = savedErrno;
}

// Whether this process's addresses are randomised, as they are for every program it starts.
bool randomised()
{
    if ((personality(0xffffffff) & ADDR_NO_RANDOMIZE) != 0) {
        return false;
    }
    int const fd = open("/proc/sys/kernel/randomize_va_space", O_RDONLY | O_CLOEXEC);
    char setting = '0';
    bool const read = fd >= 0 && ::read(fd, &setting, 1) == 1;
    if (fd >= 0) {
        close(fd);
    }
    return read && setting != '0';
}

#ifdef ALLOC_PROBE_STATIC
constexpr bool linkedStatic = true;
#else
constexpr bool linkedStatic = false;
#endif

// The code of the C library: the executable segments of the object that holds write().
struct Code {
    std::uintptr_t write = 0;
    std::array<std::pair<std::uintptr_t, std::uintptr_t>, 8> ranges{}; // [first, last]
    std::size_t count = 0;
};

int collectCode(dl_phdr_info* object, std::size_t /*size*/, void* data)
{
    auto& code = *static_cast<Code*>(data);
    auto const holds = [&](ElfW(Phdr) const& segment) {
        std::uintptr_t const start = object->dlpi_addr + segment.p_vaddr;
        return segment.p_type == PT_LOAD && code.write >= start &&
               code.write < start + segment.p_memsz;
    };
    ElfW(Phdr) const* const begin = object->dlpi_phdr;
    ElfW(Phdr) const* const end = begin + object->dlpi_phnum; // NOLINT: the loader's array
    // The executable itself is not randomised in every dynamically linked build.
    bool const executable = object->dlpi_name == nullptr || *object->dlpi_name == '\0';
    if ((executable && !linkedStatic) || std::none_of(begin, end, holds)) {
        return 0;
    }
    for (ElfW(Phdr) const* segment = begin; segment != end; ++segment) { // NOLINT: as above
        if (segment->p_type == PT_LOAD && (segment->p_flags & PF_X) != 0 && segment->p_memsz > 0 &&
            code.count < code.ranges.size()) {
            std::uintptr_t const start = object->dlpi_addr + segment->p_vaddr;
            code.ranges.at(code.count++) = {start, start + segment->p_memsz - 1};
        }
    }
    return 1;
}

// The filter: a write to descriptor 1 or a read of descriptor 0 from the C library's code traps,
// except the probe's own, which a build linked fully static has in the same code. Each address
// is checked by its upper and its lower half, and a range of code is split where the upper half
// changes.
bool setFilter(Code const& code)
{
    std::array<sock_filter, 128> program{};
    std::size_t size = 0;
    auto const add = [&](sock_filter instruction) { program.at(size++) = instruction; };
    auto const lower = [](std::size_t offset) { return static_cast<std::uint32_t>(offset); };
    constexpr std::size_t ip = offsetof(seccomp_data, instruction_pointer);
    constexpr std::size_t fd = offsetof(seccomp_data, args);
    std::array<std::pair<std::uint64_t, std::uint64_t>, 16> halves{};
    std::size_t pieces = 0;
    for (std::size_t r = 0; r < code.count && pieces < halves.size(); ++r) {
        auto [first, last] = code.ranges.at(r);
        while (pieces < halves.size()) {
            std::uint64_t const end = (static_cast<std::uint64_t>(first) | 0xffffffffULL);
            halves.at(pieces++) = {first, std::min<std::uint64_t>(end, last)};
            if (end >= last) {
                break;
            }
            first = end + 1;
        }
    }
    constexpr std::uint8_t block = 6; // the instructions that check one piece
    auto const allowAt = static_cast<std::uint8_t>(15 + block * pieces);
    auto const own = reinterpret_cast<std::uintptr_t>(alloc_probe_holder_called);
    auto const to = [&](std::size_t target) {
        return static_cast<std::uint8_t>(target - size - 1);
    };
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, lower(offsetof(seccomp_data, arch))));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, auditArch, 0, to(allowAt)));
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, lower(offsetof(seccomp_data, nr))));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, to(7), 0));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_writev, to(7), 0));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_read, to(9), 0));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_readv, to(9), to(allowAt)));
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, lower(fd))); // the descriptor, an int
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, STDOUT_FILENO, to(11), to(allowAt)));
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, lower(fd)));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, STDIN_FILENO, to(11), to(allowAt)));
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, lower(ip + 4)));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(own >> 32), 0, to(15)));
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, lower(ip)));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(own), to(allowAt), 0));
    for (std::size_t p = 0; p < pieces; ++p) {
        auto const [first, last] = halves.at(p);
        std::size_t const next = size + block;
        add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, lower(ip + 4)));
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(first >> 32), 0,
                     to(next)));
        add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, lower(ip)));
        add(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, static_cast<std::uint32_t>(first), 0, to(next)));
        add(BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, static_cast<std::uint32_t>(last), to(next), 0));
        add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP));
    }
    add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog const filter{static_cast<unsigned short>(size), program.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter) == 0;
}

// Before the program's own initialisation, which may write already.
__attribute__((constructor(102))) void catchCalls()
{
    if (reportFd() <= 0 || !settings().calls || !randomised()) {
        return;
    }
    // The C library's own write, not one that stands in for it, as a sanitizer's does.
    Code code;
#ifdef ALLOC_PROBE_STATIC
    code.write = reinterpret_cast<std::uintptr_t>(&::write);
#else
    void* const library = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    code.write = library == nullptr ? 0 : reinterpret_cast<std::uintptr_t>(dlsym(library, "write"));
    if (library != nullptr) {
        dlclose(library);
    }
#endif
    if (code.write == 0 || dl_iterate_phdr(collectCode, &code) == 0 || code.count == 0) {
        return;
    }
    struct sigaction caught {};
    caught.sa_sigaction = onCaught;
    caught.sa_flags = SA_SIGINFO | SA_NODEFER; // a handler's own call is caught in turn
    sigemptyset(&caught.sa_mask);
    struct sigaction before {};
    if (realSigaction(SIGSYS, &caught, &before) != 0) {
        return;
    }
    if (!setFilter(code)) {
        realSigaction(SIGSYS, &before, nullptr);
        return;
    }
    programsActions.at(SIGSYS) = before;
    probeTakes.at(SIGSYS) = true;
    struct stat output {};
    if (fstat(STDOUT_FILENO, &output) == 0) {
        startedWith = {output.st_dev, output.st_ino};
    }
    Lock const lock;
    catching = true;
    int const length =
        std::snprintf(line.data(), line.size(), probe::catchingFormat, static_cast<long>(getpid()));
    report(line.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
}
#endif

#ifdef ALLOC_PROBE_CATCHES_CALLS
// The signals that end a run are the probe's to report, before the program starts; a sanitizer
// keeps its own. The probe's handler runs on the program's alternate stack where it has one.
__attribute__((constructor(104))) void takeEndingSignals()
{
#ifndef __SANITIZE_ADDRESS__
    if (reportFd() <= 0) {
        return;
    }
    startedAs = getpid();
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
#endif
}
#endif

// A program with operators new and delete of its own: said once, before the program starts.
__attribute__((constructor(103))) void sayOwnOperators()
{
    if (reportFd() > 0 && stepsAside()) {
        Lock const lock;
        report(probe::ownOperatorsLine, std::strlen(probe::ownOperatorsLine));
    }
}

// The program starts another process: said once, before it does.
void started()
{
    static std::atomic<bool> said{false};
    if (reportFd() > 0 && !said.exchange(true)) {
        Lock const lock;
        report(probe::startedLine, std::strlen(probe::startedLine));
    }
}

// The probe's stand-in for the C library's function `name`, and the library's own. A build
// linked fully static is linked with --wrap=NAME for each (see CMakeLists.txt): the program's
// calls of NAME reach __wrap_NAME, and __real_NAME is the library's own. Elsewhere the stand-in
// takes the name itself, and the library's own is the next definition of it.
// NOLINTBEGIN(bugprone-reserved-identifier,cppcoreguidelines-macro-usage)
#ifdef ALLOC_PROBE_STATIC
#define ALLOC_PROBE_STAND_IN(name) __wrap_##name
#define ALLOC_PROBE_REAL(name) (&__real_##name)
} // namespace
extern "C" {
decltype(::fork) __real_fork;
decltype(::system) __real_system;
decltype(::popen) __real_popen;
decltype(::posix_spawn) __real_posix_spawn;
decltype(::posix_spawnp) __real_posix_spawnp;
decltype(::sigaction) __real_sigaction;
decltype(::signal) __real_signal;
decltype(::_exit) __real__exit;
decltype(::_Exit) __real__Exit;
decltype(::quick_exit) __real_quick_exit;
}
namespace {
#else
#define ALLOC_PROBE_STAND_IN(name) name
#define ALLOC_PROBE_REAL(name) next<decltype(::name)>(#name)

template <typename Function>
Function* next(char const* name)
{
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name)); // NOLINT: the library's own
}
#endif
// NOLINTEND(bugprone-reserved-identifier,cppcoreguidelines-macro-usage)

#ifdef ALLOC_PROBE_CATCHES_CALLS
int realSigaction(int signal, struct sigaction const* action, struct sigaction* old)
{
    static auto* const real = ALLOC_PROBE_REAL(sigaction);
    return real(signal, action, old);
}
#endif

// Writes the totals when the program exits, after main's objects are gone. What static objects
// older than the probe's release, as a global container does, is reported after them.
struct Reporter {
    Reporter() = default;
    Reporter(Reporter const&) = delete;
    Reporter& operator=(Reporter const&) = delete;
    ~Reporter()
    {
        if (reportFd() > 0) {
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
            endReported = true;
        }
    }
} const reporter;

} // namespace

// The replaceable operators. Each is the probe's under a name of its own, and the operator's
// only weakly, so that a program that defines some of them itself, as a counting exercise does,
// builds with its own; the probe then steps aside, and those that the program left to it do as
// the library's own do, with no header and no report, since a block may be made by one side and
// released by the other. A reference is named as the standard names it.
// NOLINTBEGIN(readability-identifier-naming,bugprone-reserved-identifier)
extern "C" {
void* alloc_probe_new(std::size_t size)
{
    return stepsAside() ? plainAllocate(size, plain) : allocate(size, plain);
}
void* alloc_probe_new_array(std::size_t size)
{
    return stepsAside() ? ::operator new(size) : allocate(size, plain);
}
void* alloc_probe_new_aligned(std::size_t size, std::align_val_t alignment)
{
    return stepsAside() ? plainAllocate(size, alignment) : allocate(size, alignment);
}
void* alloc_probe_new_array_aligned(std::size_t size, std::align_val_t alignment)
{
    return stepsAside() ? ::operator new(size, alignment) : allocate(size, alignment);
}
void* alloc_probe_new_nothrow(std::size_t size, std::nothrow_t const& /*unused*/) noexcept
{
    return orNull([&] { return ::operator new(size); });
}
void* alloc_probe_new_array_nothrow(std::size_t size, std::nothrow_t const& /*unused*/) noexcept
{
    return orNull([&] { return ::operator new[](size); });
}
void* alloc_probe_new_aligned_nothrow(std::size_t size, std::align_val_t alignment,
                                      std::nothrow_t const& /*unused*/) noexcept
{
    return orNull([&] { return ::operator new(size, alignment); });
}
void* alloc_probe_new_array_aligned_nothrow(std::size_t size, std::align_val_t alignment,
                                            std::nothrow_t const& /*unused*/) noexcept
{
    return orNull([&] { return ::operator new[](size, alignment); });
}

void alloc_probe_delete(void* memory) noexcept
{
    stepsAside() ? std::free(memory) : release(memory);
}
void alloc_probe_delete_array(void* memory) noexcept
{
    stepsAside() ? ::operator delete(memory) : release(memory);
}
void alloc_probe_delete_sized(void* memory, std::size_t size) noexcept
{
    stepsAside() ? ::operator delete(memory) : release(memory, plain, size);
}
void alloc_probe_delete_array_sized(void* memory, std::size_t size) noexcept
{
    stepsAside() ? ::operator delete[](memory) : release(memory, plain, size);
}
void alloc_probe_delete_aligned(void* memory, std::align_val_t alignment) noexcept
{
    stepsAside() ? std::free(memory) : release(memory, alignment);
}
void alloc_probe_delete_array_aligned(void* memory, std::align_val_t alignment) noexcept
{
    stepsAside() ? ::operator delete(memory, alignment) : release(memory, alignment);
}
void alloc_probe_delete_sized_aligned(void* memory, std::size_t size,
                                      std::align_val_t alignment) noexcept
{
    stepsAside() ? ::operator delete(memory, alignment) : release(memory, alignment, size);
}
void alloc_probe_delete_array_sized_aligned(void* memory, std::size_t size,
                                            std::align_val_t alignment) noexcept
{
    stepsAside() ? ::operator delete[](memory, alignment) : release(memory, alignment, size);
}
void alloc_probe_delete_nothrow(void* memory, std::nothrow_t const& /*unused*/) noexcept
{
    ::operator delete(memory);
}
void alloc_probe_delete_array_nothrow(void* memory, std::nothrow_t const& /*unused*/) noexcept
{
    ::operator delete[](memory);
}
void alloc_probe_delete_aligned_nothrow(void* memory, std::align_val_t alignment,
                                        std::nothrow_t const& /*unused*/) noexcept
{
    ::operator delete(memory, alignment);
}
void alloc_probe_delete_array_aligned_nothrow(void* memory, std::align_val_t alignment,
                                              std::nothrow_t const& /*unused*/) noexcept
{
    ::operator delete[](memory, alignment);
}
}

#define ALLOC_PROBE_AS(name) __attribute__((weak, alias(#name)))
void* operator new(std::size_t size) ALLOC_PROBE_AS(alloc_probe_new);
void* operator new[](std::size_t size) ALLOC_PROBE_AS(alloc_probe_new_array);
void* operator new(std::size_t size, std::align_val_t alignment)
    ALLOC_PROBE_AS(alloc_probe_new_aligned);
void* operator new[](std::size_t size, std::align_val_t alignment)
    ALLOC_PROBE_AS(alloc_probe_new_array_aligned);
void* operator new(std::size_t size, std::nothrow_t const& tag) noexcept
    ALLOC_PROBE_AS(alloc_probe_new_nothrow);
void* operator new[](std::size_t size, std::nothrow_t const& tag) noexcept
    ALLOC_PROBE_AS(alloc_probe_new_array_nothrow);
void* operator new(std::size_t size, std::align_val_t alignment, std::nothrow_t const& tag) noexcept
    ALLOC_PROBE_AS(alloc_probe_new_aligned_nothrow);
void* operator new[](std::size_t size, std::align_val_t alignment,
                     std::nothrow_t const& tag) noexcept
    ALLOC_PROBE_AS(alloc_probe_new_array_aligned_nothrow);
void operator delete(void* memory) noexcept ALLOC_PROBE_AS(alloc_probe_delete);
void operator delete[](void* memory) noexcept ALLOC_PROBE_AS(alloc_probe_delete_array);
void operator delete(void* memory, std::size_t size) noexcept
    ALLOC_PROBE_AS(alloc_probe_delete_sized);
void operator delete[](void* memory, std::size_t size) noexcept
    ALLOC_PROBE_AS(alloc_probe_delete_array_sized);
void operator delete(void* memory, std::align_val_t alignment) noexcept
    ALLOC_PROBE_AS(alloc_probe_delete_aligned);
void operator delete[](void* memory, std::align_val_t alignment) noexcept
    ALLOC_PROBE_AS(alloc_probe_delete_array_aligned);
void operator delete(void* memory, std::size_t size, std::align_val_t alignment) noexcept
    ALLOC_PROBE_AS(alloc_probe_delete_sized_aligned);
void operator delete[](void* memory, std::size_t size, std::align_val_t alignment) noexcept
    ALLOC_PROBE_AS(alloc_probe_delete_array_sized_aligned);
void operator delete(void* memory, std::nothrow_t const& tag) noexcept
    ALLOC_PROBE_AS(alloc_probe_delete_nothrow);
void operator delete[](void* memory, std::nothrow_t const& tag) noexcept
    ALLOC_PROBE_AS(alloc_probe_delete_array_nothrow);
void operator delete(void* memory, std::align_val_t alignment, std::nothrow_t const& tag) noexcept
    ALLOC_PROBE_AS(alloc_probe_delete_aligned_nothrow);
void operator delete[](void* memory, std::align_val_t alignment, std::nothrow_t const& tag) noexcept
    ALLOC_PROBE_AS(alloc_probe_delete_array_aligned_nothrow);
#undef ALLOC_PROBE_AS
// NOLINTEND(readability-identifier-naming,bugprone-reserved-identifier)

// libstdc++'s std::endl ends in a tail call of flush, which leaves no frame of its own on the
// stack. The probed builds call it through a wrapper (ld --wrap), and a program that the probe
// is loaded into (LD_PRELOAD) through one that takes its place; either keeps a frame, so that
// the stack of the write that std::endl makes shows it. A reference is passed as a pointer.
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming)
#if defined(__GLIBCXX__) && !defined(ALLOC_PROBE_PRELOADED)
extern "C" void* __real__ZSt4endlIcSt11char_traitsIcEERSt13basic_ostreamIT_T0_ES6_(void* out);
extern "C" void* __wrap__ZSt4endlIcSt11char_traitsIcEERSt13basic_ostreamIT_T0_ES6_(void* out)
{
    void* volatile const flushed =
        __real__ZSt4endlIcSt11char_traitsIcEERSt13basic_ostreamIT_T0_ES6_(out);
    return flushed;
}
#elif defined(__GLIBCXX__)
extern "C" void* _ZSt4endlIcSt11char_traitsIcEERSt13basic_ostreamIT_T0_ES6_(void* out)
{
    using Endl = void* (*)(void*);
    static auto const real = reinterpret_cast<Endl>( // NOLINT: the library's own std::endl
        dlsym(RTLD_NEXT, "_ZSt4endlIcSt11char_traitsIcEERSt13basic_ostreamIT_T0_ES6_"));
    void* volatile const flushed = real(out);
    return flushed;
}
#endif
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)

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

#ifdef ALLOC_PROBE_CATCHES_CALLS
// A signal that the probe takes is its own: a program that sets an action for it sets the
// action that the probe's handler takes for what the probe did not make, and reads back what it
// set, so that its writes still reach its output and its handlers still run.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the C library's own names
extern "C" int ALLOC_PROBE_STAND_IN(sigaction)(int signal, struct sigaction const* action,
                                               struct sigaction* old)
{
    if (!takenByProbe(signal)) {
        return realSigaction(signal, action, old);
    }
    auto& asked = programsActions.at(static_cast<std::size_t>(signal));
    struct sigaction const was = asked;
    if (action != nullptr) {
        asked = *action;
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

// The ways to end that flush nothing: each is reported with what it leaves unwritten, then made.
extern "C" void ALLOC_PROBE_STAND_IN(_exit)(int status)
{
    if (!endReported.exchange(true)) {
        reportEnding(-1, false);
    }
    static auto* const real = ALLOC_PROBE_REAL(_exit);
    real(status);
    __builtin_unreachable();
}

extern "C" void ALLOC_PROBE_STAND_IN(_Exit)(int status) noexcept
{
    if (!endReported.exchange(true)) {
        reportEnding(-2, false);
    }
    static auto* const real = ALLOC_PROBE_REAL(_Exit);
    real(status);
    __builtin_unreachable();
}

extern "C" void ALLOC_PROBE_STAND_IN(quick_exit)(int status) noexcept
{
    if (!endReported.exchange(true)) {
        reportEnding(-3, false);
    }
    static auto* const real = ALLOC_PROBE_REAL(quick_exit);
    real(status);
    __builtin_unreachable();
}
#endif
