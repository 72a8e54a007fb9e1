/*
 * Sorts explain's standard input by whether its bytes can be had again, and gives them to later
 * runs where they can. givenInput records the kind, the open flags and a file's offset; it has to
 * do so before the first run, which moves that offset. givenAgain and steppedInputOf then work
 * from this record, one opening a new descriptor, the other naming a path for the debugger. Both
 * refuse devices and streams, the first by throwing, the second by returning a note.
 */
#include "given_input.h"

#include "request.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Where explain's standard input is opened anew, as the same file, not a duplicate of its
// descriptor, which would share its offset.
constexpr char const* ownInput = "/proc/self/fd/0";

// The memory devices that read the same whatever came before: /dev/null and /dev/zero.
bool readsTheSame(struct stat const& file)
{
    // The major number alone would not do: /dev/urandom is 1:9, and its bytes differ at each read.
    return S_ISCHR(file.st_mode) && major(file.st_rdev) == 1 &&
           (minor(file.st_rdev) == 3 || minor(file.st_rdev) == 5);
}

} // namespace

std::optional<GivenInput> givenInput(bool foreseen, bool caught)
{
    struct stat file {};
    if (fstat(STDIN_FILENO, &file) != 0 || isatty(STDIN_FILENO) != 0) {
        return std::nullopt;
    }
    bool const stream = S_ISFIFO(file.st_mode) || S_ISSOCK(file.st_mode);
    if (stream && !caught) {
        return std::nullopt;
    }
    GivenInput given;
    given.flags = fcntl(STDIN_FILENO, F_GETFL);
    if (stream) {
        given.kind = GivenInput::Kind::Stream;
        // Counted here because the program's own reads would shrink the number.
        given.heldAtEnd = heldAtEnd();
    } else if (S_ISREG(file.st_mode)) {
        given.kind = GivenInput::Kind::File;
        // Moving by 0 from the current place only reports the offset, which is 20 if a shell
        // script has already consumed 20 bytes.
        given.startedAt = lseek(STDIN_FILENO, 0, SEEK_CUR);
    } else if (S_ISDIR(file.st_mode) || readsTheSame(file)) {
        // Tested before `foreseen`, so that /dev/null is given as it is even when more runs
        // follow.
        given.kind = GivenInput::Kind::Same;
    } else if (foreseen) {
        return std::nullopt;
    } else {
        given.kind = GivenInput::Kind::Device;
    }
    return given;
}

std::optional<std::size_t> heldAtEnd()
{
    pollfd input{STDIN_FILENO, POLLIN | POLLRDHUP, 0};
    int held = 0;
    // The hangup is checked before counting, so the count cannot grow afterwards: 3 for a writer
    // that left "abc" and exited, none while it still holds the pipe open. The zero timeout keeps
    // poll from waiting.
    if (poll(&input, 1, 0) != 1 || (input.revents & (POLLHUP | POLLRDHUP)) == 0 ||
        ioctl(STDIN_FILENO, FIONREAD, &held) != 0 || held < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(held);
}

harness::Fd givenAgain(GivenInput const& given, std::string const& name)
{
    std::string const again = " to run " + name + " a second time";
    if (given.kind == GivenInput::Kind::Device) {
        throw Failure("the input is a device, which may not give the same bytes again," + again);
    }
    if (given.kind == GivenInput::Kind::Stream) {
        throw Failure("the input is a pipe or a socket, which does not give its bytes again," +
                      again);
    }
    // The access mode is kept so that the program meets the same descriptor as before, and
    // O_CLOEXEC keeps this extra one from passing through an exec.
    int const flags = (given.flags & (O_ACCMODE | O_APPEND | O_NONBLOCK)) | O_NOCTTY | O_CLOEXEC;
    // Opening checks permissions afresh, so it can fail although descriptor 0 is already open.
    int const fd = open(ownInput, flags);
    if (fd == -1) {
        throw Failure("cannot open the input again" + again + ": " + std::strerror(errno));
    }
    harness::Fd reopened = harness::owned(fd, ownInput);
    // A new open starts at offset 0, so a file first read from byte 20 must be moved there again.
    if (given.kind == GivenInput::Kind::File &&
        lseek(reopened.get(), given.startedAt, SEEK_SET) != given.startedAt) {
        throw Failure("cannot read the input again from where it started" + again + ": " +
                      std::strerror(errno));
    }
    return reopened;
}

// The path holds explain's process number because /proc/self would mean whichever process opens
// it.
SteppedInput steppedInputOf(GivenInput const& given)
{
    if (given.kind == GivenInput::Kind::Device) {
        return {"", "steps left out: the input is a device, which may not give the same bytes "
                    "again to the run under gdb"};
    }
    if (given.kind == GivenInput::Kind::Stream) {
        return {"", "steps left out: the input is a pipe or a socket, which does not give its "
                    "bytes again to the run under gdb"};
    }
    // The access mode is a value under a mask, not a single bit: O_RDONLY is 0 and cannot be
    // tested for by itself.
    if ((given.flags & O_ACCMODE) == O_WRONLY) {
        return {"", "steps left out: the input is open for writing only, which the run under gdb "
                    "cannot be given"};
    }
    if (given.kind == GivenInput::Kind::File && given.startedAt != 0) {
        return {"", "steps left out: the input starts " + std::to_string(given.startedAt) +
                        " bytes into its file, where the run under gdb cannot start it"};
    }
    // The debugger's run opens it by explain's own descriptor, from the start.
    return {"/proc/" + std::to_string(getpid()) + "/fd/0", ""};
}
