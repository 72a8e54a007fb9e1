// How a child is to be run: its arguments, environment, standard input and output, limits.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

// Where the child's standard input comes from.
enum class Source {
    Pipe,      // a pipe that the harness writes what the caller sends into
    HeldOpen,  // a non-blocking pipe that holds the child's input and is never closed, so that
               // a read past the input fails with EAGAIN
    Waiting,   // a pipe that holds the child's input and is closed only once it has ended, so
               // that a read past the input waits
    Terminal,  // a pseudo-terminal, as when typed: closing the input types Ctrl-D
    Directory, // the directory /, which every read refuses with "Is a directory"
    Closed,    // nothing: file descriptor 0 is closed
    WriteOnly, // /dev/null opened for writing only, which every read refuses
    Given,     // the descriptor Options::inputFrom itself, shared: the child reads it, moves its
               // offset and may seek it, as a program started by a shell does; the harness
               // neither reads nor writes it
};

// Where the child's standard output goes.
enum class Sink {
    Pipe,        // a pipe that the harness reads: the output is collected
    Records,     // a socket that keeps each write(2) as one record: collected, write by write
    File,        // a regular file, which the probe can tell positions in: collected
    LimitedFile, // a regular file that may grow to a given size: collected
    Terminal,    // a pseudo-terminal, whose writes strace traces: collected, write by write
                 // (whole with Options::terminalWhole)
    DevFull,     // /dev/full, where every write fails with "No space left on device"
    Closed,      // nothing: file descriptor 1 is closed
    ReaderGone,  // a pipe whose read end is closed before the child starts
};

// For Sink::Terminal: the number of writes to the terminal after which every write fails with
// EIO, as when the terminal has hung up, or `never`. With 0 its other side is really gone before
// the child starts; after the first write strace injects the failures, which works for a child
// under an emulator too.
inline constexpr long never = -1;

// What strace records of a child's system calls, into Outcome::trace: nothing; its reads and
// writes, in the order made; or those with the stack of each, function by function.
enum class Trace { None, Calls, Stacks };

// The descriptor on which a child given Options::report finds the report pipe, and the one on
// which strace, where it runs the child, writes its log.
inline constexpr int reportFd = 3;
inline constexpr int traceFd = 4;

struct Options {
    std::vector<std::string> args;
    // NAME=value entries added to the harness's own environment. The variables of the allocation
    // probe and the malloc failer reach the child only from here, never from the harness's own.
    std::vector<std::string> env;
    // NAME=value entries for the program alone, not for a tool that runs it (strace), as
    // LD_PRELOAD must be.
    std::vector<std::string> programEnv;
    Source source = Source::Pipe;
    Sink sink = Sink::Pipe;
    bool report = false; // give the child a pipe on descriptor reportFd, collected into report
    // Where set, each piece of the report is handed here as it comes, and none is collected.
    std::function<void(std::string_view)> reportTo;
    // SIGPIPE or SIGCHLD, for a child that starts with it ignored; each is at its default else.
    std::vector<int> ignoredSignals;
    // Resource limits (RLIMIT_STACK, RLIMIT_NOFILE, ...) that the child starts with, each no
    // higher than the hard limit that it would inherit.
    struct Limit {
        int resource;
        unsigned long value;
    };
    std::vector<Limit> limits;
    std::size_t fileLimit = 0;    // for Sink::LimitedFile
    long failWritesAfter = never; // for Sink::Terminal, without a trace
    Trace trace = Trace::None;
    // For Sink::Terminal: its output collected whole, not cut into writes by strace, as for a
    // probed build that reports its calls itself (allocationProbe's `calls`).
    bool terminalWhole = false;
    // How long the child may live before it is killed: generous, for sanitizer builds.
    std::chrono::milliseconds timeLimit{std::chrono::seconds{10}};
    // At the time limit, before the child is killed, it may be asked where it is: `askBy` gives
    // the signal to ask by, or 0 where it is not to be asked, and `answered` whether its answer
    // has come, which it is given a moment for. Both are asked only once what the child sent
    // before the limit has been read.
    std::function<int()> askBy;
    std::function<bool()> answered;
    // A descriptor whose bytes are passed on to standard input as the child takes them, after
    // what the caller sends, read a piece at a time; -1: none. With Source::Given, the
    // descriptor that the child gets as its standard input.
    int inputFrom = -1;
    // A descriptor to which every byte passed on to standard input is written as well; -1: none.
    int inputCopy = -1;
    // The most of the input that is copied there, 0: all of it; Outcome::inputCopyCut says
    // whether more came.
    std::size_t inputCopyAtMost = 0;
    // A descriptor that, once readable, stops the run: the child is killed and Cancelled thrown;
    // with `stopOnCancel`, it is stopped as at the time limit, and its outcome says so.
    int cancel = -1;
    bool stopOnCancel = false;
    // The most of the standard output that is kept in Outcome::out (and its writes), 0: all of
    // it; Outcome::outSize counts all that came.
    std::size_t keepAtMost = 0;
    // A descriptor that the child's standard error is passed on to as it comes, as well as
    // collected into Outcome::err; -1: none.
    int errTo = -1;
    // Whether the caller's own descriptors above 2 that stay open across exec reach the child as
    // a shell passes them, with their flags, but for those that the report and the trace take
    // (reportFd, traceFd). Without it the child has none of them. The harness's own descriptors
    // are closed on exec, and never reach it.
    bool passInherited = false;
    // A descriptor that the child gets as its standard error itself, shared, as a shell gives a
    // program its own: 2, or one above traceFd. Nothing of it is collected or passed on. -1: a
    // pipe, collected.
    int errGiven = -1;
    // The most of the standard error that is kept in Outcome::err, 0: all of it.
    std::size_t errKeepAtMost = 0;
    // Likewise for standard output: passed on to this descriptor as it comes, and collected as
    // ever; output that lands in a file is passed on as the file grows, looked at every few
    // milliseconds. -1: none.
    int outTo = -1;
    // For Sink::Pipe: whether the output is read every few milliseconds while it comes a little
    // at a time, not at each write, so that a program that writes a line at a time does not wake
    // the harness at every line; the pipe holds 1 MiB meanwhile, where the system lets it, and
    // is read at once again while it comes faster than that.
    bool outputBatched = false;
    // Whether the time that the child spends blocked reading its standard input, with all that
    // came from inputFrom passed on and more still to come, is left out of its time limit: as a
    // person types, only the program's own time counts. Outcome::waited says how long it was.
    bool untimedWhileWaiting = false;
    // Whether the programs that the child leaves running, even outside its process group (as
    // by setsid), are stopped once it has ended and they have not ended soon after: the caller
    // becomes their parent (a child subreaper, where the system lets it), and
    // Outcome::leftRunning counts them.
    bool stopLeftRunning = false;
    // Whether the program is a tool of the machine that the harness runs on (addr2line), which
    // is started as it is, never through the emulator that runs the programs.
    bool native = false;
};

} // namespace harness
