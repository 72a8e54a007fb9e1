/*
 * Wraps descriptors, pipes, temporary files and in-memory files in owners that release them when
 * destroyed, and turns failed system calls into exceptions that carry errno. New descriptors pass
 * through owned(), which keeps them clear of 0, 1 and 2, where a child's standard streams are put.
 * Moving an owner empties its source, so each descriptor is closed, and each temporary file
 * unlinked, by one owner.
 */
#include "fd.h"

#include "leftovers.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace harness {

// Reads errno at the throw, so nothing that may change it should come between the failed call and
// this one.
void failWithErrno(std::string const& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

Fd& Fd::operator=(Fd&& other) noexcept
{
    // Without this test a self-move would close the descriptor and keep -1.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

Fd::~Fd()
{
    reset();
}

int Fd::release()
{
    return std::exchange(fd_, -1);
}

void Fd::reset()
{
    if (fd_ >= 0) {
        (void)close(std::exchange(fd_, -1)); // nothing can be done about a failed close
    }
}

// Takes a system call's result directly: -1 throws, with errno still as that call left it. If the
// caller runs with standard input closed, a new descriptor may be 0: it is duplicated to 3 or
// above, and `taken` closes the 0 on return.
Fd owned(int fd, char const* what)
{
    if (fd == -1) {
        failWithErrno(what);
    }
    Fd taken(fd);
    if (fd > 2) {
        return taken;
    }
    // The same move as gnulib's fd-safer functions: a descriptor of 3 or more in its place.
    int const moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (moved == -1) {
        failWithErrno(what);
    }
    return Fd(moved);
}

// Where a duplicate is made, the original is closed as the parameter goes away.
Fd atOrAbove(Fd fd, int lowest)
{
    if (fd.get() >= lowest) {
        return fd;
    }
    int const moved = fcntl(fd.get(), F_DUPFD_CLOEXEC, lowest);
    if (moved == -1) {
        failWithErrno("fcntl");
    }
    return Fd(moved);
}

Pipe makePipe()
{
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) == -1) {
        failWithErrno("pipe2");
    }
    // Both ends get an owner before either is moved, so that if the first owned() throws, the
    // second end is still closed.
    Fd read(ends[0]);
    Fd write(ends[1]);
    return {owned(read.release(), "pipe2"), owned(write.release(), "pipe2")};
}

Pipe makeSocketPipe(int type)
{
    std::array<int, 2> ends{};
    if (socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, ends.data()) == -1) {
        failWithErrno("socketpair");
    }
    Fd read(ends[0]);
    Fd write(ends[1]);
    return {owned(read.release(), "socketpair"), owned(write.release(), "socketpair")};
}

TempFile::TempFile()
{
    char const* const folder = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset.
    std::string const base = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    path_ = base + "/harness-XXXXXX";
    // Replaces the X's within path_ itself, which then holds the real name for reopen() and
    // remove().
    int const fd = mkostemp(path_.data(), O_CLOEXEC);
    if (fd == -1) {
        path_.clear();
        failWithErrno("cannot make a temporary file in " + base);
    }
    fd_ = owned(fd, "mkostemp");
    holdAsOwner(fd_.get());
    // Once a process, what a run killed before it could remove its files left behind.
    static bool const cleaned = (removeLeftovers(base, "harness-"), true);
    static_cast<void>(cleaned);
}

// The source's path is emptied explicitly, since a plain string move does not promise that, and a
// path left there would let the source's destructor unlink the file.
TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::exchange(other.path_, {})), fd_(std::move(other.fd_))
{
}

TempFile& TempFile::operator=(TempFile&& other) noexcept
{
    if (this != &other) {
        // The file held so far is unlinked before its path is overwritten, or it would stay on
        // disk.
        remove();
        path_ = std::exchange(other.path_, {});
        fd_ = std::move(other.fd_);
    }
    return *this;
}

TempFile::~TempFile()
{
    remove();
}

void TempFile::remove() noexcept
{
    if (!path_.empty()) {
        (void)unlink(path_.c_str()); // nothing can be done about a failed unlink
        path_.clear();
    }
}

MemoryFile::MemoryFile(char const* name)
    : fd_(owned(memfd_create(name, MFD_CLOEXEC), "cannot make a file in memory"))
{
}

std::size_t MemoryFile::size() const
{
    struct stat file {};
    if (fstat(fd_.get(), &file) != 0) {
        failWithErrno("fstat");
    }
    return static_cast<std::size_t>(file.st_size);
}

// Returns the file from its start, at most `atMost` bytes, with 0 for no limit: of 100 bytes, a
// limit of 40 gives the first 40. The size is taken once, so bytes added during the read are left
// out.
std::string MemoryFile::read(std::size_t atMost) const
{
    std::size_t const size = this->size();
    std::string bytes(atMost == 0 ? size : std::min(size, atMost), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        // pread leaves the file offset alone, which a process writing through an inherited copy of
        // the descriptor shares.
        ssize_t const piece =
            pread(fd_.get(), bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (piece < 0 && errno == EINTR) {
            continue;
        }
        if (piece < 0) {
            failWithErrno("cannot read the output back");
        }
        // The file became shorter since its size was taken; the resize below drops the unfilled
        // rest.
        if (piece == 0) {
            break;
        }
        got += static_cast<std::size_t>(piece);
    }
    bytes.resize(got);
    return bytes;
}

// Opens by name, so it needs the file still linked; the new descriptor has an offset of its own,
// starting at 0.
Fd TempFile::reopen() const
{
    return owned(open(path_.c_str(), O_RDONLY | O_CLOEXEC), "open a temporary file");
}

} // namespace harness
