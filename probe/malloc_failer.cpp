// The malloc failer, linked into a program's NAME_mallocfail build: malloc, calloc and realloc
// fail from a given call on, as when memory has really run out, for the C and C++ libraries' own
// allocations as much as for the program's. A dynamic build replaces the three functions, which
// every library then calls; a static one wraps them (ld --wrap). probe_report.h gives the
// environment it reads and its report.
#include "probe_report.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

// The names of the three functions as the program calls them, and of the C library's own.
// NOLINTBEGIN(bugprone-reserved-identifier,cppcoreguidelines-macro-usage)
#ifdef MALLOC_FAILER_WRAP
#define FAILER_ENTRY(name) __wrap_##name
#define FAILER_REAL(name) __real_##name
#else
#define FAILER_ENTRY(name) name
#define FAILER_REAL(name) __libc_##name
#endif
extern "C" {
void* FAILER_REAL(malloc)(std::size_t size);
void* FAILER_REAL(calloc)(std::size_t count, std::size_t size);
void* FAILER_REAL(realloc)(void* memory, std::size_t size);
}
// NOLINTEND(bugprone-reserved-identifier,cppcoreguidelines-macro-usage)

namespace {

long calls = 0;
long callsBeforeStart = 0;

// Runs first of all the program's initialisation, from .preinit_array: in a static build the C
// library has made allocations of its own by then, which it cannot do without.
void markStart(int /*argc*/, char** /*argv*/, char** /*envp*/)
{
    callsBeforeStart = calls;
}
[[gnu::section(".preinit_array"), gnu::used]] void (*const markStartEntry)(int, char**,
                                                                           char**) = markStart;

long fromEnvironment(char const* name)
{
    char const* const text = std::getenv(name);
    return text == nullptr ? 0 : std::strtol(text, nullptr, 10);
}

// Counts a call; true when it is to fail.
bool failing()
{
    static long const failFrom = fromEnvironment(failer::fromVariable);
    ++calls;
    return failFrom > 0 && calls >= failFrom;
}

// Reports the calls when the program exits.
struct Reporter {
    Reporter() = default;
    Reporter(Reporter const&) = delete;
    Reporter& operator=(Reporter const&) = delete;
    ~Reporter()
    {
        auto const fd = static_cast<int>(fromEnvironment(failer::fdVariable));
        if (fd <= 0) {
            return;
        }
        std::array<char, 64> text{};
        int const length =
            std::snprintf(text.data(), text.size(), failer::callsFormat, calls, callsBeforeStart);
        if (length > 0 && write(fd, text.data(), static_cast<std::size_t>(length)) != length) {
            std::_Exit(125); // a report that cannot be written must not pass for none
        }
    }
} const reporter;

} // namespace

extern "C" {
void* FAILER_ENTRY(malloc)(std::size_t size)
{
    return failing() ? nullptr : FAILER_REAL(malloc)(size);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): names of our own
void* FAILER_ENTRY(calloc)(std::size_t count, std::size_t size)
{
    return failing() ? nullptr : FAILER_REAL(calloc)(count, size);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): names of our own
void* FAILER_ENTRY(realloc)(void* memory, std::size_t size)
{
    return failing() ? nullptr : FAILER_REAL(realloc)(memory, size);
}
}
