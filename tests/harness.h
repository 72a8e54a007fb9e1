// Runs a built program as a child process, with the standard input, arguments and kind of
// standard output a test chooses, and collects what it wrote and how it ended. Every child runs
// under a time limit, so no test can hang.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace harness {

// Where the child's standard input comes from.
enum class Source {
    Pipe,      // a pipe that the harness writes what the test sends into
    Directory, // the directory /, which every read refuses with "Is a directory"
    Closed,    // nothing: file descriptor 0 is closed
    WriteOnly, // /dev/null opened for writing only, which every read refuses
};

// Where the child's standard output goes.
enum class Sink {
    Pipe,        // a pipe that the harness reads: the output is collected
    Records,     // a socket that keeps each write(2) as one record: collected, write by write
    DevFull,     // /dev/full, where every write fails with "No space left on device"
    Closed,      // nothing: file descriptor 1 is closed
    ReaderGone,  // a pipe whose read end is closed before the child starts
    LimitedFile, // a regular file that may grow to `fileLimit` bytes; the output is collected
};

// What SIGPIPE does in the child; the harness itself always ignores it.
enum class Sigpipe { Default, Ignored };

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
};

struct Outcome {
    // What reached standard output, for Sink::Pipe (less what readUntil returned already),
    // Sink::Records and Sink::LimitedFile.
    std::string out;
    std::vector<std::string> writes; // for Sink::Records: the output, one write(2) an element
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
    explicit Child(std::string const& program, Options const& options = {});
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
    void closeInputNow();

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    int report_ = -1;
    bool records_ = false;
    std::string pending_;
    bool closeWhenSent_ = false;
    std::string out_text_;
    std::vector<std::string> writes_;
    std::string report_text_;
    std::size_t out_taken_ = 0; // how much of out_text_ readUntil has returned
    std::string err_text_;
    std::string file_; // the temporary file of Sink::LimitedFile
    std::chrono::steady_clock::time_point deadline_;
};

// Runs a program to its end with the given standard input, then closed.
Outcome run(std::string const& program, std::string_view input = {}, Options const& options = {});

// The options that let a program's test build (one linked with tests/alloc_probe.cpp) report its
// allocations, and with `failAt` above 0 make that allocation fail.
Options allocationProbe(long failAt = 0);

// What the allocation probe reported for one run; a report that cannot be read fails the test.
struct AllocationCounts {
    long allocations = -1;
    long mostLive = -1;
    long liveAtExit = -1;
};
AllocationCounts allocationCounts(Outcome const& outcome);

// The bytes of a file; throws when it cannot be read.
std::string readFile(std::string const& path);

// The bytes of a file beside the tests, such as an expected transcript.
std::string expectedFile(std::string const& name);

// Checks the outcome of a run that went well: exactly `transcript` on standard output, nothing
// on standard error, exit status 0.
void expectSuccess(Outcome const& outcome, std::string_view transcript);

// The bytes made readable for a failure message: a tab shows as \t, a backslash as \\, other
// control and non-ASCII bytes as \xNN, and every line end as $ and a newline, so trailing blanks
// and a missing final newline show. Two texts are equal exactly when their forms are.
std::string visible(std::string_view bytes);

} // namespace harness
