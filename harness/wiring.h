// The kinds of standard input and output that a child can be given, and what each one needs,
// decided here and nowhere else: its descriptors, a file to read the output back from, a command
// to run the program under, environment, a size limit and how its writes are told apart. The
// child's start, its pump and its end only follow what these say.
#pragma once

#include "fd.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace harness {

// Where the child's standard input comes from.
enum class Source {
    Pipe,      // a pipe that the harness writes what the caller sends into
    HeldOpen,  // a non-blocking pipe that holds the child's input and is never closed, so that
               // a read past the input fails with EAGAIN
    Terminal,  // a pseudo-terminal, as when typed: closing the input types Ctrl-D
    Directory, // the directory /, which every read refuses with "Is a directory"
    Closed,    // nothing: file descriptor 0 is closed
    WriteOnly, // /dev/null opened for writing only, which every read refuses
};

// Where the child's standard output goes.
enum class Sink {
    Pipe,        // a pipe that the harness reads: the output is collected
    Records,     // a socket that keeps each write(2) as one record: collected, write by write
    File,        // a regular file, which the probe can tell positions in: collected
    LimitedFile, // a regular file that may grow to a given size: collected
    Terminal,    // a pseudo-terminal, whose writes strace traces: collected, write by write
    DevFull,     // /dev/full, where every write fails with "No space left on device"
    Closed,      // nothing: file descriptor 1 is closed
    ReaderGone,  // a pipe whose read end is closed before the child starts
};

// For Sink::Terminal: the number of writes to the terminal after which every write fails with
// EIO, as when the terminal has hung up, or `never`. With 0 its other side is really gone before
// the child starts; after the first write strace injects the failures, which works for a child
// under an emulator too.
inline constexpr long never = -1;

// What one kind of standard input needs.
struct InputWiring {
    Fd child;              // becomes the child's descriptor 0; none: 0 is closed
    Fd parent;             // where the harness writes the input; none: the harness sends nothing
    bool heldOpen = false; // `parent` stays open until the child has ended
    bool allBeforeStart = false; // all of the input must be in before the child starts
    std::string endOfInput = {}; // written when the input is closed, before it is held or closed
};

// What one kind of standard output needs.
struct OutputWiring {
    Fd child;  // becomes the child's descriptor 1; none: 1 is closed
    Fd parent; // what the harness collects the output from while the child runs, or none
    bool eachReadIsAWrite = false; // a record socket: one read of `parent` takes one write(2)
    std::optional<TempFile> kept;  // the output lands in this file, read back at the end
    std::optional<TempFile> trace; // strace's log, whose sizes cut what was collected
    std::vector<std::string> prefix = {}; // the command that the program runs under
    std::vector<std::string> env = {};    // NAME=value entries that the child needs for it
    std::optional<std::size_t> fileLimit; // the child's file-size limit
    bool ignoreSigxfsz = false;           // a write past a file-size limit fails with EFBIG instead
};

InputWiring wireInput(Source source);
// `fileLimit` is for Sink::LimitedFile, `failWritesAfter` for Sink::Terminal.
OutputWiring wireOutput(Sink sink, std::size_t fileLimit, long failWritesAfter);

// The output and its writes, once the child has ended: `collected` is all that was read from
// the wiring's parent end, of which the caller has taken the first `taken` bytes already, and
// `records` what each read took where each read is a write.
struct Collected {
    std::string out; // less what was taken, unless the output was kept in a file
    std::vector<std::string> writes;
};
Collected collect(OutputWiring const& wiring, std::string const& collected, std::size_t taken,
                  std::vector<std::string> records);

} // namespace harness
