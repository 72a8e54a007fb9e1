// What the probe reads of the program's buffers of standard output: C stdio's, where glibc's FILE
// shows it, and std::cout's own, which it has apart from C's after
// std::ios::sync_with_stdio(false) under libstdc++. Only memory is read, never a lock taken: a
// write caught in a signal handler may have interrupted the very call that holds one.
#include "probe.h"
#include "probe_report.h"

#include <cstring>
#include <iostream>
#include <streambuf>

#include <stdio_ext.h>
#include <sys/syscall.h>
#include <sys/uio.h>

#pragma GCC visibility push(hidden)

namespace alloc_probe {

namespace {

// std::cout once the C++ library has made it: its storage is zero until then, and the first
// word of a made object is its table of virtual functions, in the ABI of both libraries.
bool coutMade()
{
    void const* table = nullptr;
    std::memcpy(&table, static_cast<void const*>(&std::cout), sizeof table);
    return table != nullptr;
}

// A stream buffer's put area: where it begins, where the next byte goes, and where it ends.
struct Area {
    char const* first = nullptr;
    char const* put = nullptr;
    char const* last = nullptr;
};

// The put area's members are protected: a pointer to each, named through a class derived from
// the buffer's, may be applied to any buffer. The class is never made.
struct PutArea : std::streambuf {
    PutArea() = delete;

    static Area of(std::streambuf* buffer)
    {
        Area area;
        if (buffer != nullptr) {
            char* (std::streambuf::*const first)() const = &PutArea::pbase;
            char* (std::streambuf::*const put)() const = &PutArea::pptr;
            char* (std::streambuf::*const last)() const = &PutArea::epptr;
            area.first = (buffer->*first)();
            area.put = (buffer->*put)();
            area.last = (buffer->*last)();
        }
        return area;
    }
};

std::streambuf* coutBuffer()
{
    return coutMade() ? std::cout.rdbuf() : nullptr;
}

bool within(std::uintptr_t at, char const* first, char const* last)
{
    return first != nullptr && at >= reinterpret_cast<std::uintptr_t>(first) &&
           at < reinterpret_cast<std::uintptr_t>(last);
}

} // namespace

long pendingInC()
{
    return static_cast<long>(__fpending(stdout));
}

long pendingInCout()
{
    Area const area = PutArea::of(coutBuffer());
    return area.first == nullptr || area.put < area.first
               ? 0
               : static_cast<long>(area.put - area.first);
}

int bufferingOfOutput()
{
    int mode = probe::cUnknown;
#ifdef __GLIBC__
    // glibc's flags of a FILE, as its libio.h gives them.
    constexpr int unbuffered = 0x0002;
    constexpr int lineBuffered = 0x0200;
    int const flags = stdout->_flags;
    mode = (flags & unbuffered) != 0     ? probe::cUnbuffered
           : (flags & lineBuffered) != 0 ? probe::cLineBuffered
                                         : probe::cFullyBuffered;
#endif
    if (coutMade() && (std::cout.flags() & std::ios_base::unitbuf) != 0) {
        mode |= probe::coutUnitbuf;
    }
    return mode;
}

int sourceOfWrite(long number, std::array<long, 3> const& arguments)
{
    auto data = static_cast<std::uintptr_t>(arguments[1]);
    if (number == SYS_writev && data != 0 && arguments[2] > 0) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the call's own argument, its first buffer
        data = reinterpret_cast<std::uintptr_t>(reinterpret_cast<iovec const*>(data)->iov_base);
    }
    if (data == 0) {
        return probe::fromElsewhere;
    }
#ifdef __GLIBC__
    if (within(data, stdout->_IO_buf_base, stdout->_IO_buf_end)) {
        return probe::fromC;
    }
#endif
    Area const area = PutArea::of(coutBuffer());
    if (within(data, area.first, area.last)) {
        return probe::fromCout;
    }
    return probe::fromElsewhere;
}

} // namespace alloc_probe

#pragma GCC visibility pop
