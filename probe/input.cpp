// Standard input as the probe follows it: a read of any descriptor of the file, pipe, socket or
// terminal that descriptor 0 started as is a read of standard input, so that one through a
// duplicate (dup, dup2, fdopen of a dup) counts, and one of a 0 closed and opened elsewhere does
// not; and, where asked, a copy of what the program read of it, for a run after this one to be
// given the same bytes.
#include "probe.h"
#include "probe_report.h"

#ifdef ALLOC_PROBE_CATCHES_CALLS
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>

#pragma GCC visibility push(hidden)

namespace alloc_probe {

namespace {

// What standard input started as, where descriptor 0 was open then.
struct InputStarted {
    bool open = false;
    dev_t device = 0;
    ino_t inode = 0;
};
InputStarted inputStartedAs;

// The copy: its descriptor, -1 where none was asked for or it failed; how much it may still
// take; its path; and the most that the program's file-size limit lets it hold.
std::atomic<int> copyFd{-1};
std::atomic<long> copyRoom{0};
std::array<char, 4096> copyPath{};
long copyLimit = LONG_MAX;

// A copy that cannot be kept whole is removed, which its reader sees: it is never short.
void copyFailed()
{
    if (copyFd.exchange(-1) >= 0) {
        unlink(copyPath.data());
    }
}

void copyOut(char const* bytes, long size)
{
    long const room = copyRoom.fetch_sub(size);
    size = std::min(size, std::max(room, 0L));
    int const fd = copyFd.load();
    struct stat copy {};
    if (size > 0 && (fstat(fd, &copy) != 0 || copy.st_size > copyLimit - size)) {
        copyFailed(); // past the limit, a write would end the program with SIGXFSZ
        return;
    }
    while (size > 0) {
        long const put = directCall(SYS_write, {fd, reinterpret_cast<long>(bytes), size});
        if (put <= 0) {
            copyFailed();
            return;
        }
        bytes += put;
        size -= put;
    }
}

} // namespace

void recordInput()
{
    struct stat file {};
    if (fstat(STDIN_FILENO, &file) == 0) {
        inputStartedAs = {true, file.st_dev, file.st_ino};
    }
}

bool readsInput(long fd)
{
    struct stat now {};
    if (fd < 0 || fd > INT_MAX || fstat(static_cast<int>(fd), &now) != 0) {
        return fd == STDIN_FILENO; // a read of a closed 0 is a read of standard input that fails
    }
    if (!inputStartedAs.open) {
        return fd == STDIN_FILENO;
    }
    return now.st_dev == inputStartedAs.device && now.st_ino == inputStartedAs.inode;
}

void copyRead(long number, std::array<long, 3> const& arguments, long returned)
{
    if (copyFd.load() < 0 || returned <= 0) {
        return;
    }
    if (number == SYS_read) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the call's own argument, its buffer
        copyOut(reinterpret_cast<char const*>(arguments[1]), returned);
        return;
    }
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the call's own argument, its pieces
    auto const* piece = reinterpret_cast<iovec const*>(arguments[1]);
    for (long n = 0; n < arguments[2] && returned > 0; ++n, ++piece) {
        auto const size = static_cast<long>(std::min<std::size_t>(piece->iov_len, LONG_MAX));
        long const taken = std::min(size, returned);
        copyOut(static_cast<char const*>(piece->iov_base), taken);
        returned -= taken;
    }
}

void openInputCopy(char const* path, long atMost)
{
    std::size_t const length = path == nullptr ? 0 : std::strlen(path);
    if (length == 0 || length >= copyPath.size()) {
        return;
    }
    std::copy(path, path + length, copyPath.begin());
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        copyLimit = static_cast<long>(std::min<rlim_t>(limit.rlim_cur, LONG_MAX));
    }
    int const opened = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (opened < 0) {
        return;
    }
    // Out of the program's way, as the report's descriptor is.
    constexpr int copyMovedTo = 1001;
    int const moved = fcntl(opened, F_DUPFD_CLOEXEC, copyMovedTo);
    close(opened);
    if (moved >= 0) {
        copyRoom.store(atMost);
        copyFd.store(moved);
    }
}

} // namespace alloc_probe

#pragma GCC visibility pop
#endif
