// The kinds of standard input and output that a child can be given, and what each one needs,
// decided here and nowhere else: its descriptors, a file to read the output back from, a command
// to run the program under, environment, a size limit and how its writes are told apart. The
// child's start, its pump and its end only follow what these say.
#pragma once

#include "fd.h"
#include "options.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harness {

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
    bool eachReadIsAWrite = false;  // a record socket: one read of `parent` takes one write(2)
    bool batched = false;           // `parent` is read every few milliseconds (outputBatched)
    std::optional<MemoryFile> kept; // the output lands in this file, read back at the end
    // strace's log comes through a pipe, which no file-size limit can cut short: the child's
    // end becomes its descriptor traceFd, and the harness collects the other.
    Fd traceChild;
    Fd traceParent;
    bool cutByTrace = false; // the log's write sizes cut what was collected into writes
    std::vector<std::string> prefix = {}; // the command that the program runs under
    std::vector<std::string> env = {};    // NAME=value entries that the child needs for it
    std::optional<std::size_t> fileLimit; // the child's file-size limit
    bool ignoreSigxfsz = false;           // a write past a file-size limit fails with EFBIG instead
};

// The path of `name` on the PATH, or an empty string.
std::string onPath(std::string const& name);

InputWiring wireInput(Options const& options);
OutputWiring wireOutput(Options const& options);

// The output and its writes, once the child has ended.
struct Collected {
    std::string out;         // less what was taken, unless the output was kept in a file
    std::size_t outSize = 0; // all of the output, kept or not
    std::vector<std::string> writes;
    std::shared_ptr<TempFile const> trace; // strace's log, where there is one
};
// What the harness gathered while the child ran: `collected`, kept of all the `seen` bytes that
// came from the parent end, of which the caller has taken the first `taken` already; `records`,
// what each read took where each read is a write; strace's log; and the most of the output that
// is to be kept (0: all).
struct Gathered {
    std::string const& collected;
    std::size_t taken;
    std::size_t seen;
    std::vector<std::string> records;
    std::shared_ptr<TempFile const> trace;
    std::size_t keepAtMost;
};
Collected collect(OutputWiring const& wiring, Gathered gathered);

} // namespace harness
