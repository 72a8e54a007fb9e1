// What explain is asked for, and what it runs for that: shared by its command line, its runs
// and its view.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

struct Program {
    char const* name;
    char const* reads;  // what it waits for on standard input, or nullptr when it reads nothing
    char const* folder; // where its source is, in the tree that this explain was built from
};

// What the command line asks for.
struct Request {
    Program const* program = nullptr; // one of the four, or
    std::string file;                 // a source file of one's own, built for the run, or
    std::string built;                // a program built elsewhere, which the probe is loaded into
    std::string standard = "c++17";   // the C++ standard it is built for
    std::vector<std::string> args;    // for a file or a program: the arguments its run gets
    // For --compare: the two that are compared, each one of the four or a file.
    struct Compared {
        Program const* program = nullptr;
        std::string file;
    };
    std::vector<Compared> compared;
    bool terminal = false;
    bool steps = false; // the steps of its source too, from a run under a debugger
    // The steps shown at most: a learner's program whole, and a loop's first passes.
    std::size_t stepsAtMost = 2000;
    double seconds = 10;      // the time limit
    bool inputClosed = false; // explain was started with its standard input closed
    // How the run is shown: as text, as one HTML page, as Markdown for a course's notes, or as
    // JSON Lines for another tool.
    enum class View { Text, Html, Markdown, Json };
    View view = View::Text;
};

// What explain runs: its name, the probed build, and what it reads.
struct Target {
    std::string name;
    std::string probed;
    std::string hint;   // what a person at a terminal is told to type, or empty
    bool reads = false; // it gets explain's standard input, else an empty one
    std::vector<std::string> args;
    std::vector<std::string> env = {}; // what the run needs besides the probe's own
    std::string source = {};           // its main source file, where explain knows it
    std::string stepped = {};          // its build for a debugger to step through, or empty
};

// How much of a program's output explain shows: a learner reads no more, and it bounds what
// explain holds.
constexpr std::size_t shownAtMost = std::size_t{1} << 20;
// How many of a run's writes, reads, allocations and releases explain shows at most, for the
// same reasons; the rest are counted.
constexpr std::size_t marksAtMost = 500000;

// Explain's own errors: one line on standard error, after the program's own, and status 1.
class Failure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
