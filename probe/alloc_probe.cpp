// The allocation probe: a replacement of the global operator new and operator delete, linked
// into the probed builds of the programs only. It reports every allocation and release as it
// happens, with the byte of standard output it happened at, and can make one allocation fail as
// if memory had run out. probe_report.h gives the environment it reads and the report's lines.
#include "probe_report.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <thread>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unwind.h>

namespace {

// The alignment of memory from a plain new, which malloc gives.
constexpr std::align_val_t plain{alignof(std::max_align_t)};

std::atomic<long> allocations{0};
long live = 0;     // under the lock, as is every line
long mostLive = 0; // likewise

// The one lock of the probe, which a program's threads take in turn to count and report an
// event: a spin, since a mutex may need memory, and an event takes a moment.
std::atomic_flag locked = ATOMIC_FLAG_INIT;

struct Lock {
    Lock()
    {
        while (locked.test_and_set(std::memory_order_acquire)) {
            std::this_thread::yield();
        }
    }
    Lock(Lock const&) = delete;
    Lock& operator=(Lock const&) = delete;
    ~Lock()
    {
        locked.clear(std::memory_order_release);
    }
};

long fromEnvironment(char const* name)
{
    char const* const text = std::getenv(name);
    return text == nullptr ? 0 : std::strtol(text, nullptr, 10);
}

int reportFd()
{
    static int const fd = static_cast<int>(fromEnvironment(probe::fdVariable));
    return fd;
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
        std::_Exit(125); // a report that cannot be written must not pass for none
    }
}

// The line being reported: static, since the probe may allocate nothing, and under the lock.
std::array<char, 16384> line{};

// Appends the frames of the stack to `line` from `length` on, and returns the new length.
std::size_t appendStack(std::size_t length)
{
    // Static and under the lock, as the line is: a program in a small stack keeps running in it.
    static struct Unwound {
        std::array<std::uintptr_t, 64> addresses{};
        std::size_t count = 0;
    } unwound;
    unwound.count = 0;
    _Unwind_Backtrace(
        [](_Unwind_Context* context, void* data) {
            auto& into = *static_cast<Unwound*>(data);
            if (into.count == into.addresses.size()) {
                return _URC_END_OF_STACK;
            }
            into.addresses.at(into.count++) = _Unwind_GetIP(context);
            return _URC_NO_REASON;
        },
        &unwound);
    for (std::size_t i = 0; i < unwound.count && length < line.size(); ++i) {
        Dl_info module{};
        void* const address = reinterpret_cast<void*>(unwound.addresses.at(i)); // NOLINT: a pc
        if (dladdr(address, &module) == 0 || module.dli_fname == nullptr) {
            continue;
        }
        auto const offset =
            unwound.addresses.at(i) - reinterpret_cast<std::uintptr_t>(module.dli_fbase);
        int const added =
            std::snprintf(line.data() + length, line.size() - length, probe::frameFormat,
                          static_cast<unsigned long>(offset),
                          module.dli_sname != nullptr ? module.dli_sname : "-", module.dli_fname);
        if (added < 0 || static_cast<std::size_t>(added) >= line.size() - length) {
            break;
        }
        length += static_cast<std::size_t>(added);
    }
    return length;
}

// Reports one event, under the lock. What the program sees of errno stays as it was, since a
// program may be reading errno around the very call that allocated.
void reportEvent(char kind, std::size_t size)
{
    if (reportFd() <= 0) {
        return;
    }
    static bool const stacks = fromEnvironment(probe::stacksVariable) == 1;
    int const savedErrno = errno;
    long const written = std::ftell(stdout);
    struct stat file {};
    long const reached =
        fstat(STDOUT_FILENO, &file) == 0 && S_ISREG(file.st_mode) ? file.st_size : -1;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    int const base =
        std::snprintf(line.data(), line.size(), probe::eventFormat, kind, size, live, written,
                      reached, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::size_t length = base > 0 ? static_cast<std::size_t>(base) : 0;
    if (stacks) {
        length = appendStack(length);
    }
    length = std::min(length, line.size() - 1);
    line.at(length++) = '\n';
    errno = savedErrno;
    report(line.data(), length);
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
    static long const failAt = fromEnvironment(probe::failVariable);
    long const number = ++allocations;
    std::size_t const header = headerFor(alignment);
    std::size_t const bytes = (header + (size == 0 ? 1 : size) + header - 1) / header * header;
    for (bool fail = number == failAt;; fail = false) {
        void* const block = fail ? nullptr
                            : header == alignof(std::max_align_t)
                                ? std::malloc(bytes)
                                : std::aligned_alloc(header, bytes);
        if (block != nullptr) {
            auto* const memory = static_cast<std::byte*>(block) + header;
            *(reinterpret_cast<std::size_t*>(memory) - 1) = size; // NOLINT: the block's header
            Lock const lock;
            ++live;
            mostLive = std::max(mostLive, live);
            reportEvent('+', size);
            return memory;
        }
        std::new_handler const handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

void* allocateOrNull(std::size_t size, std::align_val_t alignment) noexcept
{
    try {
        return allocate(size, alignment);
    } catch (std::bad_alloc const&) {
        return nullptr;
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
    Lock const lock;
    --live;
    reportEvent('-', size);
}

// Writes the totals when the program exits, after main's objects are gone. No program has
// static objects that hold memory, so nothing is released later than this.
struct Reporter {
    Reporter() = default;
    Reporter(Reporter const&) = delete;
    Reporter& operator=(Reporter const&) = delete;
    ~Reporter()
    {
        if (reportFd() > 0) {
            Lock const lock;
            int const length = std::snprintf(line.data(), line.size(), probe::totalsFormat,
                                             allocations.load(), mostLive, live);
            report(line.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
        }
    }
} const reporter;

} // namespace

void* operator new(std::size_t size)
{
    return allocate(size, plain);
}
void* operator new[](std::size_t size)
{
    return allocate(size, plain);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocate(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocate(size, alignment);
}

void* operator new(std::size_t size, std::nothrow_t const& /*unused*/) noexcept
{
    return allocateOrNull(size, plain);
}
void* operator new[](std::size_t size, std::nothrow_t const& /*unused*/) noexcept
{
    return allocateOrNull(size, plain);
}
void* operator new(std::size_t size, std::align_val_t alignment,
                   std::nothrow_t const& /*unused*/) noexcept
{
    return allocateOrNull(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     std::nothrow_t const& /*unused*/) noexcept
{
    return allocateOrNull(size, alignment);
}

void operator delete(void* memory) noexcept
{
    release(memory);
}
void operator delete[](void* memory) noexcept
{
    release(memory);
}
void operator delete(void* memory, std::size_t size) noexcept
{
    release(memory, plain, size);
}
void operator delete[](void* memory, std::size_t size) noexcept
{
    release(memory, plain, size);
}
void operator delete(void* memory, std::align_val_t alignment) noexcept
{
    release(memory, alignment);
}
void operator delete[](void* memory, std::align_val_t alignment) noexcept
{
    release(memory, alignment);
}
void operator delete(void* memory, std::size_t size, std::align_val_t alignment) noexcept
{
    release(memory, alignment, size);
}
void operator delete[](void* memory, std::size_t size, std::align_val_t alignment) noexcept
{
    release(memory, alignment, size);
}
void operator delete(void* memory, std::nothrow_t const& /*unused*/) noexcept
{
    release(memory);
}
void operator delete[](void* memory, std::nothrow_t const& /*unused*/) noexcept
{
    release(memory);
}
void operator delete(void* memory, std::align_val_t alignment,
                     std::nothrow_t const& /*unused*/) noexcept
{
    release(memory, alignment);
}
void operator delete[](void* memory, std::align_val_t alignment,
                       std::nothrow_t const& /*unused*/) noexcept
{
    release(memory, alignment);
}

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
