/*
 * Writes a child's output through to a descriptor and keeps the process-wide tally of time spent
 * stopped. Both PassedOn methods end in passOn, which drops what cannot be written. The tally is
 * one atomic of nanoseconds, converted on the way in and out.
 */
#include "live.h"

#include "processes.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace harness {

namespace {

constexpr std::size_t pieceSize = 65536;

} // namespace

namespace {

std::atomic<long long> stoppedNanoseconds{0};

} // namespace

std::atomic<pid_t>& runningGroup()
{
    static std::atomic<pid_t> group{0};
    return group;
}

void addStopped(std::chrono::steady_clock::duration stopped)
{
    stoppedNanoseconds.fetch_add(
        std::chrono::duration_cast<std::chrono::nanoseconds>(stopped).count());
}

std::chrono::steady_clock::duration callerStopped()
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::nanoseconds(stoppedNanoseconds.load()));
}

void passOn(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t const put = write(fd, bytes.data(), bytes.size());
        if (put <= 0 && errno != EINTR) {
            return;
        }
        bytes.remove_prefix(put > 0 ? static_cast<std::size_t>(put) : 0);
    }
}

void PassedOn::piece(std::string_view bytes) const
{
    passOn(to_, bytes);
}

void PassedOn::grown(int file)
{
    struct stat status {};
    if (fstat(file, &status) != 0) {
        return;
    }
    buffer_.resize(pieceSize);
    // The size was taken once, so growth during the loop waits for the next call.
    while (passed_ < status.st_size) {
        ssize_t const got = pread(file, buffer_.data(), buffer_.size(), passed_);
        if (got <= 0) {
            return;
        }
        piece(std::string_view(buffer_.data(), static_cast<std::size_t>(got)));
        // Counts bytes read, not delivered: what passOn dropped is not tried again.
        passed_ += got;
    }
}

std::chrono::steady_clock::duration Waits::look(pid_t pid, bool mayWait)
{
    // lookBy calls this at most once in 20 ms, and /proc is read only when mayWait holds.
    return lookBy([&] { return mayWait && waitingForInput(pid); });
}

} // namespace harness
