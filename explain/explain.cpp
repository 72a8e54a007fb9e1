// explain: runs one of the programs and shows its transcript with a mark at the very byte where
// each write to standard output, each allocation and each release happened. Nothing here knows
// the figures: they are measured from the run, by the harness and the allocation probe.
#include "build.h"
#include "finish_run.h"
#include "harness.h"
#include "marks.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct Program {
    char const* name;
    char const* reads;  // what it waits for on standard input, or nullptr when it reads nothing
    char const* folder; // where its source is, in the tree that this explain was built from
};

#include "programs.inc" // the build's list: std::array<Program, N> const programs

std::string usageLine()
{
    std::string line = "usage: explain [--terminal] [--timeout SECONDS] ";
    for (auto const& program : programs) {
        line += (&program == programs.data() ? "" : "|") + std::string(program.name);
    }
    return line +
           "\n       explain [--terminal] [--timeout SECONDS] [--std=c++NN] FILE.cpp [-- ARGS...]"
           "\n       explain [--terminal] [--timeout SECONDS] -- PROGRAM [ARGS...]\n";
}

void help()
{
    std::cout
        << usageLine()
        << "Runs the program and shows its standard output, with a mark at the byte of each\n"
           "write to standard output, read of standard input, allocation and release, with its\n"
           "cause and the line of the program's source that led to it.\n"
           "  --terminal         run it on a pseudo-terminal, as when it is run by hand\n"
           "  --timeout SECONDS  how long the program may run, 10 seconds by default\n"
           "A program that reads gets explain's own standard input.\n"
           "\n"
           "  | text    the output: $ is a line end, \\t a tab, \\xNN another byte, \\\\ a\n"
           "            backslash; a row that ends in \\ goes on in the next row\n"
           "  @ byte N  what happened once the output had reached byte N; \"live\" counts the\n"
           "            blocks held afterwards, and a line below a mark is its source line\n";
}

// What the command line asks for.
struct Request {
    Program const* program = nullptr; // one of the four, or
    std::string file;                 // a source file of one's own, built for the run, or
    std::string built;                // a program built elsewhere, which the probe is loaded into
    std::string standard = "c++17";   // the C++ standard it is built for
    std::vector<std::string> args;    // for a file or a program: the arguments its run gets
    bool terminal = false;
    double seconds = 10; // the time limit
};

// What explain runs: its name, the probed build, and what it reads.
struct Target {
    std::string name;
    std::string probed;
    std::string hint;   // what a person at a terminal is told to type, or empty
    bool reads = false; // it gets explain's standard input, else an empty one
    std::vector<std::string> args;
    std::vector<std::string> env = {}; // what the run needs besides the probe's own
};

// How much of a program's output explain shows: a learner reads no more, and it bounds what
// explain holds.
constexpr std::size_t shownAtMost = std::size_t{1} << 20;

// Explain's own errors: one line on standard error, after the program's own, and status 1.
class Failure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// SIGINT, SIGTERM and SIGHUP, while explain runs: each is noted on a pipe that the harness
// watches, so that a run in progress stops, its child killed and its files removed, and then
// explain ends by the same signal. A signal that explain was started ignoring stays ignored.
class Interruption {
  public:
    Interruption() : pipe_(harness::makePipe())
    {
        if (fcntl(pipe_.write.get(), F_SETFL, O_NONBLOCK) == -1 ||
            fcntl(pipe_.read.get(), F_SETFL, O_NONBLOCK) == -1) {
            harness::failWithErrno("fcntl");
        }
        noteFd = pipe_.write.get();
        for (int const signal : signals) {
            struct sigaction old {};
            if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
                struct sigaction action {};
                action.sa_handler = note;
                if (sigemptyset(&action.sa_mask) != 0 || sigaction(signal, &action, nullptr) != 0) {
                    harness::failWithErrno("sigaction");
                }
            }
        }
    }
    Interruption(Interruption const&) = delete;
    Interruption& operator=(Interruption const&) = delete;
    ~Interruption()
    {
        noteFd = -1; // a signal from here on finds nowhere to be noted, and is let be
    }

    int fd() const
    {
        return pipe_.read.get();
    }
    // Ends explain by the signal that came, if one did.
    void endIfCaught() const
    {
        unsigned char caught = 0;
        if (read(pipe_.read.get(), &caught, 1) == 1 && std::signal(caught, SIG_DFL) != SIG_ERR) {
            (void)std::raise(caught); // it ends explain, and nothing is left to do if it does not
        }
    }

  private:
    static constexpr std::array<int, 3> signals = {SIGINT, SIGTERM, SIGHUP};
    static inline int noteFd = -1;

    static void note(int signal)
    {
        int const saved = errno;
        auto const byte = static_cast<unsigned char>(signal);
        ssize_t const noted = write(noteFd, &byte, 1);
        (void)noted; // a pipe that is full holds enough signals already
        errno = saved;
    }

    harness::Pipe pipe_;
};

// Where the probed build of `name` lives: beside explain, by the same path as when installed.
std::filesystem::path probedBuild(char const* name)
{
    std::filesystem::path const self = std::filesystem::read_symlink("/proc/self/exe");
    return (self.parent_path() / PROBED_FROM_BIN / (std::string(name) + "_probed"))
        .lexically_normal();
}

std::string secondsText(double seconds)
{
    std::ostringstream text;
    text << seconds << (seconds == 1 ? " second" : " seconds");
    return text.str();
}

// How far explain sees into a run here: the calls that strace traces, with their stacks where
// it can unwind them and addr2line can name their lines; and, said once in the heading, what it
// leaves out.
struct Sight {
    harness::Trace trace = harness::Trace::Stacks;
    std::string addr2line;
    std::string leftOut;
};

Sight sight(std::string const& program)
{
    if (harness::onPath("strace").empty()) {
        return {harness::Trace::None, "",
                "reads, causes and source lines left out: strace is not on the PATH (Debian "
                "package strace)"};
    }
    std::string const leftOut = "causes and source lines left out: ";
    if (harness::emulated()) {
        return {harness::Trace::Calls, "", leftOut + "strace sees the emulator's stacks"};
    }
    if (!dynamicallyLinked(program)) {
        return {harness::Trace::Calls, "", leftOut + "strace cannot unwind a static build"};
    }
    std::string addr2line = harness::onPath("addr2line");
    if (addr2line.empty()) {
        return {harness::Trace::Calls, "",
                leftOut + "addr2line is not on the PATH (Debian package binutils)"};
    }
    return {harness::Trace::Stacks, std::move(addr2line), ""};
}

// What the runs measured: the run with the probe (its output, its events, how it ended), its
// writes, from that run on a terminal or from a second run on a record socket, and what
// happened, in order.
struct Measured {
    harness::Outcome run;
    harness::ProbeReport report;
    std::vector<std::string> writes;
    std::vector<Happening> happenings;
    std::string unresolved; // why the program's own frames have no lines, or empty
};

// A trace whose writes do not add up to the run's output, as when strace cannot run in full.
struct TraceIncomplete {};

// The traced calls of a run, and its writes as they cut its output: they must add up to it.
Traced tracedCalls(harness::Outcome const& run, std::vector<harness::ProbeEvent> const& events,
                   std::string const& probed, Sight const& seen, std::vector<std::string>& writes)
{
    Traced traced = traceOf(run.trace, events, probed, seen.addr2line);
    writes.clear();
    std::size_t from = 0;
    for (auto const& call : traced.calls) {
        if (call.kind == Call::Kind::Write) {
            writes.push_back(run.out.substr(std::min(from, run.out.size()), call.size));
            from += call.size;
        }
    }
    if (from != run.outSize) {
        throw TraceIncomplete();
    }
    auto const ownFrame = [](std::vector<Frame> const& frames) {
        return std::any_of(frames.begin(), frames.end(), [](Frame const& f) { return f.own; });
    };
    bool const ownLines =
        std::any_of(traced.calls.begin(), traced.calls.end(),
                    [&](Call const& call) { return ownFrame(call.frames); }) ||
        std::any_of(traced.eventFrames.begin(), traced.eventFrames.end(), ownFrame);
    if (seen.trace == harness::Trace::Stacks && traced.unresolved.empty() && !ownLines) {
        traced.unresolved = std::filesystem::path(probed).filename().string() +
                            " has no debug information (build it with -g)";
    }
    return traced;
}

// A program's standard input: explain's own, passed on as it comes to the first run, and kept
// in a file for every run after it.
struct Input {
    std::optional<harness::TempFile> copy;
    bool taken = false;
    bool errPassed = false; // the program's standard error has been passed on, as it came
};

Measured measure(Request const& request, Target const& target, Sight const& seen, Input& input,
                 int cancel)
{
    std::string const& probed = target.probed;
    harness::Options options = harness::allocationProbe(0, seen.trace == harness::Trace::Stacks);
    options.trace = seen.trace;
    options.sink = request.terminal ? harness::Sink::Terminal : harness::Sink::File;
    options.timeLimit = std::chrono::milliseconds(std::llround(request.seconds * 1000));
    options.keepAtMost = shownAtMost;
    options.cancel = cancel;
    options.errTo = input.errPassed ? -1 : STDERR_FILENO;
    input.errPassed = true;
    options.args = target.args;
    options.programEnv = target.env;
    // A program that reads gets explain's standard input; one that reads nothing gets an
    // empty input.
    harness::Fd again;
    if (target.reads && !input.taken) {
        if (isatty(STDIN_FILENO) != 0) {
            std::cerr << "explain: " << target.hint << "; then press Ctrl-D\n";
        }
        options.inputFrom = STDIN_FILENO;
        options.inputCopy = input.copy.emplace().fd().get();
        input.taken = true;
    } else if (target.reads) {
        again = input.copy->reopen();
        options.inputFrom = again.get();
    }
    Measured measured{harness::run(probed, "", options), {}, {}, {}, {}};
    // A run that did not end in time is shown as far as it went, where the trace tells that.
    std::string const late = target.name + " did not end within " + secondsText(request.seconds);
    if (measured.run.timedOut && seen.trace == harness::Trace::None) {
        throw Failure(late);
    }
    measured.report = harness::probeReport(measured.run.report);
    if (measured.run.signal == 0 && !measured.run.timedOut && !measured.report.complete) {
        throw Failure(measured.run.report.empty()
                          ? probed + " gave no report of its allocations: it is no probed build"
                          : "the report of " + target.name + "'s allocations was cut short");
    }
    auto const trace = [&] {
        try {
            return tracedCalls(measured.run, measured.report.events, probed, seen, measured.writes);
        } catch (TraceIncomplete const&) {
            if (measured.run.timedOut) {
                throw Failure(late); // not tried again: it would not end in time again
            }
            throw;
        }
    };
    if (request.terminal) {
        Traced const traced = trace();
        measured.unresolved = traced.unresolved;
        measured.happenings = happeningsOf(measured.run.out, traced, measured.report.events, true);
        return measured;
    }

    // The trace, where there is one, cuts the output into the writes of the very run that the
    // probe measured. Without one, a second run on a record socket gives the writes.
    if (seen.trace != harness::Trace::None) {
        Traced const traced = trace();
        if (traced.failedWrites > 0) {
            throw Failure("only " + std::to_string(measured.run.outSize) + " bytes of " +
                          target.name + "'s output could be kept in a temporary file");
        }
        measured.unresolved = traced.unresolved;
        measured.happenings = happeningsOf(measured.run.out, traced, measured.report.events, false);
        return measured;
    }
    harness::Options recorded;
    recorded.sink = harness::Sink::Records;
    recorded.timeLimit = options.timeLimit;
    recorded.cancel = cancel;
    recorded.keepAtMost = shownAtMost;
    recorded.programEnv = target.env;
    harness::Fd const recordedInput = input.copy ? input.copy->reopen() : harness::Fd();
    recorded.inputFrom = recordedInput.get();
    harness::Outcome const second = harness::run(probed, "", recorded);
    if (second.timedOut) {
        throw Failure(target.name + " did not end within " + secondsText(request.seconds) +
                      " on its second run");
    }
    measured.writes = second.writes;
    std::string const written =
        std::accumulate(second.writes.begin(), second.writes.end(), std::string());
    if (written != measured.run.out || second.outSize != measured.run.outSize) {
        std::size_t const kept = measured.run.outSize;
        bool const cutShort = kept < second.outSize &&
                              written.compare(0, measured.run.out.size(), measured.run.out) == 0;
        throw Failure(cutShort ? "only " + std::to_string(kept) + " bytes of " + target.name +
                                     "'s output could be kept in a temporary file"
                               : target.name + " wrote " + std::to_string(kept) +
                                     " bytes to a file, but its writes add up to " +
                                     std::to_string(second.outSize));
    }
    measured.happenings = happeningsOf(measured.writes, measured.report.events);
    return measured;
}

// Run from the build tree, a probed build older than a source of its program is built again
// first, so that explain never shows the figures of a source that is not the one on disk.
void refresh(Program const& program, std::string const& probed)
{
    std::string const self = std::filesystem::read_symlink("/proc/self/exe").string();
    if (self.rfind(std::string(BUILD_TREE) + "/", 0) != 0 || harness::emulated() ||
        !newerSource({program.folder, COMMON_DIR}, probed)) {
        return;
    }
    std::string const target = std::string(program.name) + "_probed";
    if (access(CMAKE_PROGRAM, X_OK) != 0) {
        throw Failure(std::string(program.name) +
                      "'s source is newer than its probed build: build it with: cmake --build " +
                      BUILD_TREE + " --target " + target);
    }
    try {
        rebuild(CMAKE_PROGRAM, BUILD_TREE, target);
    } catch (CompileFailed const&) {
        throw Failure(std::string(program.name) +
                      " did not build, and its probed build is of an older source");
    }
}

// A program built elsewhere, with the probe loaded into it, as a shared library beside the
// probed builds.
Target loaded(Request const& request)
{
    std::string path = request.built;
    if (path.find('/') == std::string::npos) {
        path = harness::onPath(path);
        if (path.empty()) {
            throw Failure("no program " + request.built + " on the PATH");
        }
    }
    if (access(path.c_str(), X_OK) != 0) {
        harness::failWithErrno("cannot run " + path);
    }
    if (harness::emulated()) {
        throw Failure("the probe is loaded into programs of the machine that explain runs on, "
                      "which this build of explain is not");
    }
    if (!dynamicallyLinked(path)) {
        throw Failure(path + " is statically linked, so the probe cannot be loaded into it: "
                             "explain its source with explain FILE.cpp, or link it with the probe");
    }
    std::filesystem::path const self = std::filesystem::read_symlink("/proc/self/exe");
    std::string const probe =
        (self.parent_path() / PROBED_FROM_BIN / "liballoc_probe.so").lexically_normal().string();
    if (access(probe.c_str(), R_OK) != 0) {
        throw Failure("no probe to load into " + path + " at " + probe +
                      " (a build with the sanitizers has none)");
    }
    std::string const name = std::filesystem::path(path).filename().string();
    return {name, path,         name + " gets what is typed here",
            true, request.args, {"LD_PRELOAD=" + probe}};
}

// Where the probe's source lives: beside explain, by the same path as when installed.
std::string probeSource()
{
    std::filesystem::path const self = std::filesystem::read_symlink("/proc/self/exe");
    return (self.parent_path() / PROBE_SOURCE_FROM_BIN).lexically_normal().string();
}

int explain(Request const& request, Interruption const& interruption)
{
    // One of the four runs from its probed build; a file of one's own is built for the run.
    Target target;
    std::optional<Built> built;
    if (request.program != nullptr) {
        Program const& program = *request.program;
        std::filesystem::path const probed = probedBuild(program.name);
        if (access(probed.c_str(), X_OK) != 0) {
            throw Failure("no probed build of " + std::string(program.name) + " at " +
                          probed.string() + " (build it with: cmake --workflow --preset explain)");
        }
        refresh(program, probed.string());
        target = {program.name,
                  probed.string(),
                  program.reads == nullptr ? ""
                                           : std::string(program.name) + " reads " + program.reads,
                  program.reads != nullptr,
                  {}};
    } else if (!request.built.empty()) {
        target = loaded(request);
    } else {
        if (access(request.file.c_str(), R_OK) != 0) {
            harness::failWithErrno("cannot read " + request.file);
        }
        if (harness::emulated()) {
            throw Failure("a file of one's own is built for the machine that explain runs on, "
                          "which this build of explain is not");
        }
        try {
            built.emplace(Recipe{request.file, request.standard, probeSource()});
        } catch (CompileFailed const&) {
            throw Failure(request.file + " did not compile");
        }
        std::string const name = std::filesystem::path(request.file).stem().string();
        target = {name, built->path(), name + " gets what is typed here", true, request.args};
    }
    // Where strace cannot trace the run in full, as in a very small stack, explain sees less.
    Sight seen = sight(target.probed);
    Input input;
    std::optional<Measured> measuring;
    while (!measuring) {
        try {
            measuring = measure(request, target, seen, input, interruption.fd());
        } catch (TraceIncomplete const&) {
            if (seen.trace == harness::Trace::Stacks) {
                seen = {harness::Trace::Calls, "",
                        "causes and source lines left out: strace did not trace every write"};
            } else if (seen.trace == harness::Trace::Calls && !request.terminal) {
                seen = {
                    harness::Trace::None, "",
                    "reads, causes and source lines left out: strace did not trace every write"};
            } else {
                throw Failure("strace could not trace the writes of " + target.name);
            }
        }
    }
    Measured const& measured = *measuring;
    harness::Outcome const& run = measured.run;

    char const* const noColor = std::getenv("NO_COLOR");
    bool const dim = isatty(STDOUT_FILENO) != 0 && (noColor == nullptr || *noColor == '\0');
    std::cout << "explain " << (request.terminal ? "--terminal " : "") << target.name
              << (request.terminal ? ": output on a terminal, @ at each"
                                   : ": output in | rows, @ at the byte of each")
              << " write, read, allocation and release\n";
    if (!seen.leftOut.empty()) {
        std::cout << "(" << seen.leftOut << ")\n";
    } else if (!measured.unresolved.empty()) {
        std::cout << "(source lines left out: " << measured.unresolved << ")\n";
    }
    // Output past what explain shows is left out, with the marks there, and said so.
    show(std::cout, run.out, measured.happenings, dim);
    if (run.outSize > run.out.size()) {
        std::cout << "(cut at byte " << run.out.size() << ": " << target.name << " wrote "
                  << run.outSize << " bytes, more than explain shows)\n";
    }
    std::cout << run.outSize << " bytes, " << measured.writes.size()
              << (measured.writes.size() == 1 ? " write" : " writes");
    if (measured.report.complete) {
        std::cout << ", " << measured.report.allocations
                  << (measured.report.allocations == 1 ? " allocation, " : " allocations, ")
                  << measured.report.mostLive << " live at most, " << measured.report.liveAtExit
                  << " live at exit";
    }
    std::cout << "\n";

    // The program's own failure shows through: its error lines have passed on as they came, and
    // its status is explain's.
    int const own = finishRun("explain");
    if (run.timedOut) {
        std::cerr << "explain: " << target.name << " did not end within "
                  << secondsText(request.seconds) << "\n";
        return 1;
    }
    if (run.signal != 0) {
        std::cerr << "explain: " << target.name << " was ended by signal " << run.signal << " ("
                  << strsignal(run.signal) << ")\n";
        return 128 + run.signal;
    }
    return run.exitCode != 0 ? run.exitCode : own;
}

// Whether an argument names a C++ source file.
bool isSourceFile(std::string_view arg)
{
    std::array<std::string_view, 4> const suffixes = {".cpp", ".cc", ".cxx", ".C"};
    return std::any_of(suffixes.begin(), suffixes.end(), [&](std::string_view suffix) {
        return arg.size() > suffix.size() && arg.substr(arg.size() - suffix.size()) == suffix;
    });
}

// The request on the command line, or nothing when it asks for none that explain knows.
std::optional<Request> parse(std::vector<std::string_view> const& args)
{
    Request request;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--terminal") {
            request.terminal = true;
        } else if (args[i] == "--timeout" && i + 1 < args.size()) {
            std::string const value(args[++i]);
            char* end = nullptr;
            request.seconds = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !(request.seconds > 0) || request.seconds > 1e6) {
                std::cerr << "explain: --timeout takes a number of seconds above 0, not '" << value
                          << "'\n";
                return std::nullopt;
            }
        } else if (args[i] == "--" && i + 1 < args.size()) {
            request.built = args[i + 1];
            request.args.assign(args.begin() + static_cast<long>(i + 2), args.end());
            break;
        } else if (args[i].rfind("--std=", 0) == 0) {
            request.standard = std::string(args[i].substr(2 + 4));
        } else if (isSourceFile(args[i]) && request.file.empty()) {
            request.file = args[i];
            if (i + 1 < args.size() && args[i + 1] != "--") {
                return std::nullopt;
            }
            request.args.assign(args.begin() + static_cast<long>(std::min(i + 2, args.size())),
                                args.end());
            break;
        } else if (i + 1 == args.size()) {
            for (auto const& program : programs) {
                if (args[i] == program.name) {
                    request.program = &program;
                }
            }
        } else {
            return std::nullopt;
        }
    }
    int const named = (request.program != nullptr ? 1 : 0) + (request.file.empty() ? 0 : 1) +
                      (request.built.empty() ? 0 : 1);
    bool const one = named == 1;
    bool const standardFits = request.standard == "c++17" || !request.file.empty();
    return one && standardFits ? std::optional(request) : std::nullopt;
}

} // namespace

int main(int argc, char* argv[])
{
    finishWhenMemoryRunsOut("explain");
    // Standard error is not tied to standard output, so that what explain says there never
    // flushes its output first and loses the reason of a write error that flush met.
    std::cerr.tie(nullptr);
    // The runs are waited for, which a SIGCHLD ignored by whoever started explain would prevent.
    if (std::signal(SIGCHLD, SIG_DFL) == SIG_ERR) {
        std::cerr << "explain: cannot wait for the programs it runs: " << std::strerror(errno)
                  << "\n";
        return 1;
    }
    std::vector<std::string_view> const args(argv + 1, argv + argc);
    if (args.size() == 1 && args.front() == "--help") {
        help();
        return finishRun("explain");
    }
    try {
        std::optional<Request> const request = parse(args);
        if (!request) {
            std::cerr << usageLine();
            return 2;
        }
        Interruption const interruption;
        int status = 1;
        try {
            status = explain(*request, interruption);
        } catch (harness::Cancelled const&) {
        }
        interruption.endIfCaught();
        return status;
    } catch (std::exception const& e) {
        std::cerr << "explain: " << e.what() << "\n";
        return 1;
    }
}
