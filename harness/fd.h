// Descriptors and temporary files that clean up after themselves, so that nothing the harness
// opens or makes outlives it, whatever throws. Every descriptor it makes is 3 or above, so that
// none takes the place of a standard stream that its caller has closed.
#pragma once

#include <cstddef>
#include <string>

namespace harness {

// A file descriptor that closes itself; moves, never copies, so that no descriptor is leaked or
// closed twice.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(Fd const&) = delete;
    Fd& operator=(Fd const&) = delete;
    ~Fd();

    int get() const
    {
        return fd_;
    }
    explicit operator bool() const
    {
        return fd_ >= 0;
    }
    int release();
    void reset();

  private:
    int fd_ = -1;
};

// Takes charge of `fd`, the result of a call that makes a descriptor: throws std::system_error
// naming `what` when the call failed (-1), and moves a descriptor below 3 to 3 or above,
// close-on-exec.
Fd owned(int fd, char const* what);

// `fd` moved to a descriptor of `lowest` or above, close-on-exec, where it is below.
Fd atOrAbove(Fd fd, int lowest);

struct Pipe {
    Fd read;
    Fd write;
};
// A new pipe, both ends close-on-exec.
Pipe makePipe();
// A new pair of connected sockets of `type` (SOCK_STREAM, SOCK_SEQPACKET), close-on-exec, that
// serves as a pipe: one to read, one to write.
Pipe makeSocketPipe(int type);

// A new empty file in the folder for temporary files (TMPDIR, else /tmp), removed when the
// object goes.
class TempFile {
  public:
    TempFile();
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    TempFile(TempFile const&) = delete;
    TempFile& operator=(TempFile const&) = delete;
    ~TempFile();

    Fd const& fd() const
    {
        return fd_;
    }
    std::string const& path() const
    {
        return path_;
    }
    // Opens the file anew for reading, from its start.
    Fd reopen() const;

  private:
    void remove() noexcept;

    std::string path_;
    Fd fd_;
};

// A new empty file that lives in memory, not in any folder, so that no full disk or quota can
// fail a write to it; what is written takes memory until it is given back (by punching holes).
// Closed, and gone, when the object goes.
class MemoryFile {
  public:
    explicit MemoryFile(char const* name);

    Fd const& fd() const
    {
        return fd_;
    }
    // The file's size, and at most its first `atMost` bytes (0: all of them).
    std::size_t size() const;
    std::string read(std::size_t atMost) const;

  private:
    Fd fd_;
};

// Throws std::system_error for errno, with `what` before the system's reason.
[[noreturn]] void failWithErrno(std::string const& what);

} // namespace harness
