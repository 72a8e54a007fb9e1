// explain's own standard input, where the program can be given it as it is: a file, a device or
// a directory, which the program then reads itself, from where explain's offset stands and
// leaving it where it stops, as in a plain run; and a pipe or a socket, where the probe keeps
// what the program reads of it. A terminal explain passes on instead, as it comes.
#pragma once

#include "harness.h"

#include <cstddef>
#include <optional>
#include <string>

#include <sys/types.h>

struct GivenInput {
    // File: a regular file, given again from where the first run started; Same: one that reads
    // the same at any offset, /dev/null, /dev/zero or a directory; Device: another device, whose
    // bytes another open may not repeat; Stream: a pipe or a socket, of which the first run's
    // probe keeps what the program reads, for the runs after it.
    enum class Kind { File, Same, Device, Stream };
    Kind kind = Kind::File;
    off_t startedAt = 0; // for a File: its offset before the first run
    // For a Stream whose writer had gone before the first run: the bytes it then held.
    std::optional<std::size_t> heldAtEnd;
    int flags = 0; // how explain's descriptor 0 is open (O_RDONLY, O_WRONLY, O_APPEND, ...)
};

// explain's standard input, where the program can be given it as it is; none for a terminal, nor
// for a pipe or a socket where the probe does not catch the reads (`caught`), nor for a device
// where a run after the first is `foreseen`: that one is passed on and kept, so that the later
// run gets the same bytes.
std::optional<GivenInput> givenInput(bool foreseen, bool caught);

// The bytes that explain's standard input, a pipe or a socket, holds unread, where nothing can
// write more to it; none where something can.
std::optional<std::size_t> heldAtEnd();

// The same input for a run of `name` after the first: the same file opened anew, at the offset
// where the first run started, so that explain's own offset stays where the first run left it.
// Throws a Failure where it cannot be given again.
harness::Fd givenAgain(GivenInput const& given, std::string const& name);

// For the run under the debugger, which opens its input by a path: that path, or why the run
// cannot be given the same input, in the words of a note that steps are left out.
struct SteppedInput {
    std::string path;
    std::string unseen;
};
SteppedInput steppedInputOf(GivenInput const& given);
