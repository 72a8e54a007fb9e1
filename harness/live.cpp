#include "live.h"

#include "processes.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace harness {

namespace {

constexpr std::size_t pieceSize = 65536;

} // namespace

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
    while (passed_ < status.st_size) {
        ssize_t const got = pread(file, buffer_.data(), buffer_.size(), passed_);
        if (got <= 0) {
            return;
        }
        piece(std::string_view(buffer_.data(), static_cast<std::size_t>(got)));
        passed_ += got;
    }
}

std::chrono::steady_clock::duration Waits::look(pid_t pid, bool mayWait)
{
    auto const now = std::chrono::steady_clock::now();
    if (last_ != std::chrono::steady_clock::time_point{} && now - last_ < every) {
        return {};
    }
    std::chrono::steady_clock::duration const waited =
        waiting_ ? now - last_ : std::chrono::steady_clock::duration{};
    waiting_ = mayWait && waitingForInput(pid);
    last_ = now;
    total_ += waited;
    return waited;
}

} // namespace harness
