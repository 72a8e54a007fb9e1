// Runs a built program as a child process, with the standard input, arguments and kind of
// standard output a caller chooses, and collects what it wrote, write by write where the sink
// can tell, and how it ended. Every child runs under a time limit, so no caller can hang. The
// test suite and explain both run the programs through it.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace harness {

// A file descriptor that closes itself; moves, never copies, so that no descriptor is leaked or
// closed twice, whatever throws.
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

// Where the child's standard input comes from.
enum class Source {
    Pipe,      // a pipe that the harness writes what the caller sends into
    HeldOpen,  // a non-blocking pipe that holds the child's input and is never closed, so that
               // a read past the input fails with EAGAIN
    Directory, // the directory /, which every read refuses with "Is a directory"
    Closed,    // nothing: file descriptor 0 is closed
    WriteOnly, // /dev/null opened for writing only, which every read refuses
};

// Where the child's standard output goes.
enum class Sink {
    Pipe,        // a pipe that the harness reads: the output is collected
    Records,     // a socket that keeps each write(2) as one record: collected, write by write
    File,        // a regular file, which the probe can tell positions in: collected
    LimitedFile, // a regular file that may grow to `fileLimit` bytes: collected
    Terminal,    // a pseudo-terminal, whose writes strace traces: collected, write by write
    DevFull,     // /dev/full, where every write fails with "No space left on device"
    Closed,      // nothing: file descriptor 1 is closed
    ReaderGone,  // a pipe whose read end is closed before the child starts
};

// What SIGPIPE does in the child; the harness itself always ignores it.
enum class Sigpipe { Default, Ignored };

// For Sink::Terminal: the number of writes to the terminal after which every write fails with
// EIO, as when the terminal has hung up, or `never`. With 0 its other side is really gone before
// the child starts; after the first write strace injects the failures, which works for a child
// under an emulator too.
inline constexpr long never = -1;

// The descriptor on which a child given Options::report finds the report pipe.
inline constexpr int reportFd = 3;

struct Options {
    std::vector<std::string> args;
    std::vector<std::string> env; // NAME=value entries added to the harness's own environment
    Source source = Source::Pipe;
    Sink sink = Sink::Pipe;
    bool report = false; // give the child a pipe on descriptor reportFd, collected into report
    Sigpipe sigpipe = Sigpipe::Default;
    std::size_t fileLimit = 0; // for Sink::LimitedFile; SIGXFSZ is ignored, so writes past it fail
    long failWritesAfter = never; // for Sink::Terminal
};

struct Outcome {
    // What reached standard output, for every sink that collects it (less what readUntil
    // returned already).
    std::string out;
    std::vector<std::string> writes; // Sink::Records and Sink::Terminal: one write(2) an element
    std::string report;              // what the child wrote on reportFd, for Options::report
    std::string err;
    int exitCode = -1; // when the child exited
    int signal = 0;    // the signal that ended the child, or 0
    bool timedOut = false;
};

// How long a child may live before the harness kills it: generous, for sanitizer builds.
inline constexpr std::chrono::seconds timeLimit{10};

// A running child. Input is queued with send() and written as the child takes it, while its
// output is collected, so neither side can block the other.
class Child {
  public:
    // `input` is in standard input's pipe before the child starts: for Source::HeldOpen all
    // that it ever holds, for Source::Pipe what is to be sent first.
    explicit Child(std::string const& program, Options const& options = {},
                   std::string_view input = {});
    Child(Child const&) = delete;
    Child& operator=(Child const&) = delete;
    ~Child();

    void send(std::string_view bytes);
    // Closes the child's standard input once everything sent has been written.
    void closeInput();
    // Collects standard output until what came since the last call ends with `text`, the output
    // ends, or the time limit passes, and returns what came.
    std::string readUntil(std::string_view text);
    // Waits for the child to end, collecting the rest of its output; kills it at the time limit.
    Outcome finish();

  private:
    template <typename Done>
    bool pumpUntil(Done done);
    void start(std::vector<std::string> command, Options const& options, int inFd, int outFd,
               int reportWriteFd, int errWriteFd);
    void pumpInput();
    void killChild();

    pid_t pid_ = -1;
    Fd exited_; // a pidfd: readable once the child has ended
    bool ended_ = false;
    int status_ = 0;
    Fd in_;
    Fd held_; // the write end of a HeldOpen input, kept open while the child lives
    Fd out_;
    Fd err_;
    Fd report_;
    bool records_ = false;
    std::string pending_;
    bool closeWhenSent_ = false;
    std::string out_text_;
    std::vector<std::string> writes_;
    std::string report_text_;
    std::size_t out_taken_ = 0; // how much of out_text_ readUntil has returned
    std::string err_text_;
    std::string file_;  // the temporary file of Sink::File and Sink::LimitedFile
    std::string trace_; // strace's log of the writes to a Sink::Terminal
    std::chrono::steady_clock::time_point deadline_;
};

// Runs a program to its end with the given standard input, then closed (for Source::HeldOpen,
// left open).
Outcome run(std::string const& program, std::string_view input = {}, Options const& options = {});

// The options that let a probed build (one linked with alloc_probe.cpp) report its allocations,
// and with `failAt` above 0 make that allocation fail.
Options allocationProbe(long failAt = 0);

// What the allocation probe reported for one run.
struct ProbeEvent {
    bool allocated = false; // or released
    std::size_t size = 0;
    long live = 0;     // live afterwards
    long written = -1; // what the program had written to standard output, or -1: unknown
    long reached = -1; // what had reached standard output, or -1: unknown
};
struct ProbeReport {
    std::vector<ProbeEvent> events;
    long allocations = -1;
    long mostLive = -1;
    long liveAtExit = -1;
};
// Throws std::runtime_error when the report is incomplete or malformed.
ProbeReport probeReport(Outcome const& outcome);

// The options that make malloc, calloc and realloc fail from call `from` on (0: never) in a
// build linked with malloc_failer.cpp, and let it report the calls that the run made.
Options mallocFailing(long from = 0);
// The calls that the malloc failer reported: all of them, and those that the C library made for
// its own start-up. Throws std::runtime_error when there is no report.
struct MallocCalls {
    long all = -1;
    long beforeStart = -1;
};
MallocCalls mallocCalls(Outcome const& outcome);

// The bytes of a file; throws when it cannot be read.
std::string readFile(std::string const& path);

// The bytes made readable: a tab shows as \t, a backslash as \\, other control and non-ASCII
// bytes as \xNN, and every line end as $ and a newline, so trailing blanks and a missing final
// newline show. Two texts are equal exactly when their forms are.
std::string visible(std::string_view bytes);

} // namespace harness
