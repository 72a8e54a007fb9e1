// What the allocation probe is asked for, read from the environment once, and the environment
// left as the program's own: the probe's variables leave it, and so does the probe's own entry
// of LD_PRELOAD, and the report's descriptor moves out of the program's way.
#include "probe.h"
#include "probe_report.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#pragma GCC visibility push(hidden)

namespace alloc_probe {

long fromEnvironment(char const* name)
{
    char const* const text = std::getenv(name);
    return text == nullptr ? 0 : std::strtol(text, nullptr, 10);
}

// Read at the first use or before the program's own start-up, whichever comes first.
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
        asked.checkWalk = fromEnvironment(probe::checkWalkVariable) == 1;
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

void moveReport(int fd)
{
    reportDescriptor().store(fd);
}

// The user's own variables of the probe's names, passed aside by the caller: each entry points
// past the prefix that set it aside, where the user's entry itself begins, in its place.
void keepUsersOwn()
{
    std::string_view const kept = probe::keptPrefix;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string_view(*entry).substr(0, kept.size()) == kept) {
            *entry += kept.size(); // NOLINT: within the entry, which begins so
        }
    }
}

// Once read, the probe's variables leave the environment, and in the probe loaded into a
// program built elsewhere so does its own entry of LD_PRELOAD: the program sees the environment
// that it has when run by hand, and a program that it starts, a shell say, gets no probe and
// writes no report of its own.
__attribute__((constructor(101))) void forgetEnvironment()
{
    // Far above, so that the program's own first open gets the descriptor it gets by hand, and
    // closed on exec, so that a program that it runs gets none.
    if (int const named = reportFd(); named > STDERR_FILENO) {
        int const moved = fcntl(named, F_DUPFD_CLOEXEC, reportMovedTo);
        if (moved >= 0) {
            reportDescriptor().store(moved);
            close(named);
        }
    }
#ifdef ALLOC_PROBE_CATCHES_CALLS
    if (settings().calls) {
        openInputCopy(std::getenv(probe::inputCopyVariable),
                      fromEnvironment(probe::inputCopyAtMostVariable));
    }
#endif
    for (char const* name :
         {probe::fdVariable, probe::failVariable, probe::stacksVariable, probe::stacksUntilVariable,
          probe::stacksAtMostVariable, probe::callsVariable, probe::checkWalkVariable,
          probe::inputCopyVariable, probe::inputCopyAtMostVariable}) {
        unsetenv(name);
    }
    keepUsersOwn();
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

} // namespace alloc_probe

#pragma GCC visibility pop
