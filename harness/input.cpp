#include "input.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace harness {

namespace {

constexpr std::size_t pieceSize = 65536;

// A write(2) that cannot raise SIGPIPE in the calling process, whatever the caller does with
// that signal: it is blocked for the call, and one that the call raised is taken back.
ssize_t writeWithoutSigpipe(int fd, std::string_view bytes)
{
    sigset_t sigpipe;
    sigemptyset(&sigpipe);
    sigaddset(&sigpipe, SIGPIPE);
    sigset_t old;
    sigset_t pending;
    pthread_sigmask(SIG_BLOCK, &sigpipe, &old);
    sigpending(&pending);
    bool const wasPending = sigismember(&pending, SIGPIPE) == 1;
    ssize_t const put = ::write(fd, bytes.data(), bytes.size());
    int const error = errno;
    if (put == -1 && error == EPIPE && !wasPending) {
        timespec const now{};
        (void)sigtimedwait(&sigpipe, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return put;
}

// Writes all of `bytes` to `fd`, a file; throws when it cannot.
void writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t const put = ::write(fd, bytes.data(), bytes.size());
        if (put == -1 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            failWithErrno("cannot keep a copy of standard input");
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

} // namespace

Input::Input(InputWiring wiring, Options const& options)
    : wiring_(std::move(wiring)), source_(options.inputFrom), copy_(options.inputCopy),
      copyAtMost_(options.inputCopyAtMost), piece_(pieceSize)
{
    if (wiring_.parent && fcntl(wiring_.parent.get(), F_SETFL, O_NONBLOCK) == -1) {
        failWithErrno("fcntl");
    }
}

void Input::send(std::string_view bytes)
{
    if (allWritten()) {
        pending_.clear();
        from_ = 0;
    }
    pending_.append(bytes);
}

void Input::close()
{
    closing_ = true;
    write();
}

int Input::writeFd() const
{
    return wiring_.parent && !allWritten() ? wiring_.parent.get() : -1;
}

int Input::sourceFd() const
{
    return wiring_.parent && allWritten() ? source_ : -1;
}

void Input::refill()
{
    ssize_t const got = read(source_, piece_.data(), piece_.size());
    if (got > 0) {
        send(std::string_view(piece_.data(), static_cast<std::size_t>(got)));
    } else if (got == 0) {
        source_ = -1;
    } else if (errno != EINTR && errno != EAGAIN) {
        failWithErrno("cannot read standard input");
    }
    write();
}

// Once the input is closed and all of it is written, the wiring's end of input follows, and
// then the descriptor is closed, unless the wiring holds it open.
void Input::write()
{
    if (!wiring_.parent) {
        return;
    }
    auto const endWhenAllWritten = [&] {
        if (closing_ && allWritten() && source_ == -1 && !endSent_) {
            endSent_ = true;
            send(wiring_.endOfInput);
        }
    };
    endWhenAllWritten();
    if (!allWritten()) {
        std::string_view const left = std::string_view(pending_).substr(from_);
        ssize_t const put = writeWithoutSigpipe(wiring_.parent.get(), left);
        if (put > 0) {
            if (copy_ != -1) {
                auto const written = static_cast<std::size_t>(put);
                std::size_t const room =
                    copyAtMost_ == 0 ? written : std::min(written, copyAtMost_ - copied_);
                writeAll(copy_, left.substr(0, room));
                copied_ += room;
                copyCut_ = copyCut_ || room < written;
            }
            from_ += static_cast<std::size_t>(put);
        } else if (errno != EAGAIN && errno != EINTR) {
            wiring_.parent.reset(); // the child has stopped reading
            source_ = -1;
            return;
        }
    }
    // What was just written may have been the last: nothing else would call for the end.
    endWhenAllWritten();
    if (allWritten() && endSent_ && !wiring_.heldOpen) {
        wiring_.parent.reset();
    }
}

} // namespace harness
