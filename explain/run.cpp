#include "run.h"

#include "finish_run.h"
#include "probe_report.h"
#include "shown_live.h"
#include "visible.h"
#include "why.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <numeric>
#include <sstream>

#include <sys/personality.h>
#include <unistd.h>

namespace {

// Where the probed build of `name` lives: beside explain, by the same path as when installed.
std::filesystem::path probedBuild(char const* name)
{
    std::filesystem::path const self = std::filesystem::read_symlink("/proc/self/exe");
    return (self.parent_path() / PROBED_FROM_BIN / (std::string(name) + "_probed"))
        .lexically_normal();
}

// The build of `name` for a debugger to step through, beside its probed build.
std::filesystem::path steppedBuild(char const* name)
{
    std::filesystem::path const self = std::filesystem::read_symlink("/proc/self/exe");
    return (self.parent_path() / PROBED_FROM_BIN / (std::string(name) + "_steps"))
        .lexically_normal();
}

// How far explain sees into a run here: the calls that the probe catches inside the program, or
// else those that strace traces, with their stacks or without, or none; the allocations' stacks
// where addr2line can name their lines; and, said once in the heading, what it leaves out.
struct Sight {
    enum class Way { Probe, Stacks, Calls, Nothing };
    Way way = Way::Probe;
    std::string addr2line;
    std::string leftOut;

    // What strace records of the run.
    harness::Trace trace() const
    {
        return way == Way::Stacks  ? harness::Trace::Stacks
               : way == Way::Calls ? harness::Trace::Calls
                                   : harness::Trace::None;
    }
};

// Why no stack is resolved where addr2line is missing.
std::string noAddr2line()
{
    std::string const name = harness::addr2lineName();
    // A cross binutils' tools are named for its machine: aarch64-linux-gnu-addr2line comes in
    // binutils-aarch64-linux-gnu.
    std::string const machine = name.substr(0, name.rfind("addr2line"));
    std::string const package =
        machine.empty() ? "binutils" : "binutils-" + machine.substr(0, machine.size() - 1);
    return name + " is not on the PATH (Debian package " + package + ")";
}

// Where the probe cannot catch the calls: what strace sees.
Sight traced()
{
    if (harness::onPath("strace").empty()) {
        return {Sight::Way::Nothing, "",
                "reads, causes and source lines left out: strace is not on the PATH (Debian "
                "package strace)"};
    }
    std::string const leftOut = "causes and source lines left out: ";
    std::string addr2line = harness::onPath(harness::addr2lineName());
    if (addr2line.empty()) {
        return {Sight::Way::Calls, "", leftOut + noAddr2line()};
    }
    // The probe's stacks are the program's own under an emulator too: only the calls lack them.
    if (harness::emulated()) {
        return {Sight::Way::Calls, std::move(addr2line),
                "causes and source lines of writes and reads left out: strace sees the "
                "emulator's stacks"};
    }
    return {Sight::Way::Stacks, std::move(addr2line), ""};
}

// Whether the programs that explain starts get addresses of their own, as the probe needs to
// tell the C library's calls from those of a program that the program starts.
bool randomised()
{
    if ((personality(0xffffffff) & ADDR_NO_RANDOMIZE) != 0) {
        return false;
    }
    std::ifstream setting("/proc/sys/kernel/randomize_va_space");
    char value = '0';
    return static_cast<bool>(setting >> value) && value != '0';
}

// The probe catches the calls of a program run natively, where the kernel lets it; the run
// tells whether it did. Where it cannot, the run is traced from the first.
Sight sight()
{
    if (harness::emulated() || !randomised()) {
        return traced();
    }
    std::string addr2line = harness::onPath(harness::addr2lineName());
    std::string leftOut =
        addr2line.empty() ? "causes and source lines left out: " + noAddr2line() : "";
    return {Sight::Way::Probe, std::move(addr2line), std::move(leftOut)};
}

// The way to see a run again where `seen` could not see it in full, and how the heading says
// that run, or none where there is no other: after the probe strace with the stacks, then
// without them, then nothing but the writes, which a run on a terminal needs strace for.
struct Fallback {
    Sight sight;
    char const* how;
};
std::optional<Fallback> fallbackOf(Sight const& seen, bool terminal)
{
    std::string const incomplete = "causes and source lines left out: strace did not trace every "
                                   "write";
    switch (seen.way) {
    case Sight::Way::Probe: {
        // Without strace the heading's "left out" says so, and the run is not under it.
        Sight next = traced();
        char const* const how =
            next.way == Sight::Way::Nothing ? " without strace" : " under strace";
        return Fallback{std::move(next), how};
    }
    case Sight::Way::Stacks:
        return Fallback{{Sight::Way::Calls, "", incomplete}, " under strace without stacks"};
    case Sight::Way::Calls:
        if (terminal) {
            return std::nullopt;
        }
        return Fallback{{Sight::Way::Nothing, "", "reads, " + incomplete}, " without strace"};
    case Sight::Way::Nothing:
        break;
    }
    return std::nullopt;
}

// A run after the first gets the input that the first got, from the copy, which holds no more
// than explain shows of an output: an input longer than that is not run again.
void refuseCutInput(Input const& input, Target const& target)
{
    if (input.cut) {
        throw Failure("the input was more than the " + std::to_string(shownAtMost) +
                      " bytes that explain keeps to run " + target.name + " a second time");
    }
}

// A trace whose writes do not add up to the run's output, as when strace cannot run in full:
// why, for the heading of the run that comes after it.
struct TraceIncomplete {
    std::string why;
};

// The traced calls of a run, and its writes as they cut its output: they must add up to it.
Traced tracedCalls(harness::Outcome const& run, harness::ProbeReport const& report,
                   std::string const& probed, Sight const& seen, std::vector<std::string>& writes)
{
    // A program that blocks SIGSYS where it writes is ended by the probe's trap, not by itself.
    bool const caught = seen.way == Sight::Way::Probe;
    if (caught && report.catching == 0) {
        throw TraceIncomplete{"the probe could not catch its calls"};
    }
    if (caught && report.missed > 0) {
        throw TraceIncomplete{"a signal handler made more calls than the probe keeps while it "
                              "reports"};
    }
    if (caught && run.signal == SIGSYS) {
        throw TraceIncomplete{"it blocks SIGSYS, by which the probe catches its calls"};
    }
    Traced traced = caught ? caughtOf(report, probed, seen.addr2line)
                           : traceOf(run.trace ? run.trace->path() : std::string(), report, probed,
                                     seen.addr2line);
    writes.clear();
    std::size_t from = 0;
    for (auto const& call : traced.calls) {
        if (call.kind == Call::Kind::Write) {
            writes.push_back(run.out.substr(std::min(from, run.out.size()), call.size));
            from += call.size;
        }
    }
    std::size_t const reported = from + (caught ? report.bytesLeftOut : 0);
    // The write that the time limit ended the program in reached the output, but not the report.
    bool const endedInAWrite = caught && run.timedOut && reported < run.outSize;
    if (reported != run.outSize && !endedInAWrite) {
        throw TraceIncomplete{caught ? "its caught writes do not add up to its output"
                                     : "strace did not trace every write"};
    }
    if (endedInAWrite && report.detailUntil < 0) {
        Call last;
        last.size = run.outSize - reported;
        last.time = std::numeric_limits<long long>::max();
        last.unreported = true;
        traced.calls.push_back(last);
        writes.push_back(run.out.substr(std::min(from, run.out.size()), last.size));
    }
    // Past the events that the report kept, the calls that strace traced are left out too, so
    // that no write is shown without the allocations around it.
    if (!caught && report.detailUntil >= 0) {
        traced.calls.erase(
            std::find_if(traced.calls.begin(), traced.calls.end(),
                         [&](Call const& call) { return call.time >= report.detailUntil; }),
            traced.calls.end());
    }
    // Where no mark has a line of the program's own, that is said, where the program has no
    // debug information, which is the usual reason; one that has it may simply make all its
    // writes from the libraries' code.
    bool const ownLines =
        std::any_of(traced.stacks.begin(), traced.stacks.end(), [](std::vector<Frame> const& f) {
            return std::any_of(f.begin(), f.end(), [](Frame const& frame) { return frame.own; });
        });
    bool const anyStack = !traced.stacks.empty();
    if (!seen.addr2line.empty() && traced.unresolved.empty() && anyStack && !ownLines &&
        !hasDebugInformation(probed)) {
        traced.unresolved = std::filesystem::path(probed).filename().string() +
                            " has no debug information (build it with -g)";
    }
    return traced;
}

// Where the run ended without its end, from the stack that the probe reported there.
std::optional<Reason> endedAtOf(harness::ProbeReport const& report, Traced const& traced)
{
    if (!report.ending || report.ending->stack < 0 ||
        static_cast<std::size_t>(report.ending->stack) >= traced.stacks.size()) {
        return std::nullopt;
    }
    return ofEnding(traced.stacks.at(static_cast<std::size_t>(report.ending->stack)));
}

// Where a run stopped at the time limit was, from the stack that the probe answered with.
std::optional<Reason> stillAtOf(harness::ProbeReport const& report, Traced const& traced)
{
    if (!report.stillAt || *report.stillAt < 0 ||
        static_cast<std::size_t>(*report.stillAt) >= traced.stacks.size()) {
        return std::nullopt;
    }
    return ofEnding(traced.stacks.at(static_cast<std::size_t>(*report.stillAt)));
}

// Where nothing traced the run, a second run on a record socket gives its writes, which must
// add up to the first run's output. A function of its own, so that a run in a small stack, which
// comes here only on this path, keeps the frame of the first run small.
__attribute__((noinline)) void recordWrites(Request const& request, Target const& target,
                                            Input& input, int cancel, Measured& measured)
{
    harness::Options recorded;
    recorded.sink = harness::Sink::Records;
    recorded.timeLimit = std::chrono::milliseconds(std::llround(request.seconds * 1000));
    recorded.cancel = cancel;
    recorded.stopLeftRunning = true;
    recorded.keepAtMost = shownAtMost;
    recorded.errKeepAtMost = shownAtMost;
    recorded.programEnv = target.env;
    bool const given = target.reads && input.given;
    harness::Fd const recordedInput = given        ? givenAgain(*input.given, target.name)
                                      : input.copy ? input.copy->reopen()
                                                   : harness::Fd();
    if (given) {
        recorded.source = harness::Source::Given;
    }
    if (target.reads && request.inputClosed) {
        recorded.source = harness::Source::Closed;
    }
    if (input.copy) {
        refuseCutInput(input, target);
    }
    recorded.inputFrom = recordedInput.get();
    measured.reruns.emplace_back("once more to record its writes, which nothing traced");
    harness::Outcome const second = harness::run(target.probed, "", recorded);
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
}

Measured measure(Request const& request, Target const& target, Sight const& seen, Input& input,
                 int cancel)
{
    std::string const& probed = target.probed;
    bool const caught = seen.way == Sight::Way::Probe;
    harness::Options options = harness::allocationProbe(0, !seen.addr2line.empty(), caught);
    options.trace = seen.trace();
    // The probe cuts a terminal's output into its writes itself.
    options.terminalWhole = caught;
    // The probe unwinds no stack that explain would not keep.
    options.env.push_back(std::string(probe::stacksUntilVariable) + "=" +
                          std::to_string(shownAtMost));
    options.env.push_back(std::string(probe::stacksAtMostVariable) + "=" +
                          std::to_string(marksAtMost));
    options.sink = request.terminal ? harness::Sink::Terminal : harness::Sink::File;
    options.timeLimit = std::chrono::milliseconds(std::llround(request.seconds * 1000));
    options.keepAtMost = shownAtMost;
    options.cancel = cancel;
    options.stopLeftRunning = true;
    // The first run writes to explain's own standard error and descriptors, as in a plain run;
    // one run again must not say the same twice, and keeps little of what it says.
    options.errGiven = input.errPassed ? -1 : STDERR_FILENO;
    options.passInherited = !input.errPassed;
    options.errKeepAtMost = shownAtMost;
    input.errPassed = true;
    options.args = target.args;
    options.programEnv = target.env;
    // A program that reads gets explain's standard input; one that reads nothing gets an
    // empty input. A file is given as it is, so that the program reads it, seeks it and leaves
    // its offset as in a plain run; anything else is passed on as it comes.
    harness::Fd again;
    std::string asked; // what is typed for it, said once it reads
    // On a terminal, as by hand, standard input is one too where explain's is: C stdio then
    // flushes a prompt before it reads, as it does for a person typing.
    if (request.terminal && isatty(STDIN_FILENO) != 0) {
        options.source = harness::Source::Terminal;
    }
    bool const first = target.reads && !input.taken;
    if (first && !request.inputClosed) {
        // A comparison, the steps and a run whose writes nothing traces are run again.
        bool const rerun = !request.compared.empty() || request.steps ||
                           (seen.way == Sight::Way::Nothing && !request.terminal);
        input.given = givenInput(rerun);
    }
    if (target.reads && request.inputClosed) {
        options.source = harness::Source::Closed;
    } else if (target.reads && input.given) {
        // The first run gets explain's own descriptor, every other the same file opened anew.
        if (first) {
            options.inputFrom = STDIN_FILENO;
            input.taken = true;
        } else {
            again = givenAgain(*input.given, target.name);
            options.inputFrom = again.get();
        }
        options.source = harness::Source::Given;
    } else if (first) {
        // Typed where its run shows as it goes, the program's own prompts say what to type.
        options.outTo = liveScreen();
        options.untimedWhileWaiting = options.outTo != -1;
        if (isatty(STDIN_FILENO) != 0 && options.outTo == -1) {
            asked = "explain: " + target.hint + "; then press Ctrl-D\n";
        }
        options.inputFrom = STDIN_FILENO;
        options.inputCopy = input.copy.emplace().fd().get();
        options.inputCopyAtMost = shownAtMost;
        input.taken = true;
    } else if (target.reads) {
        again = input.copy->reopen();
        options.inputFrom = again.get();
        refuseCutInput(input, target);
    }
    // The report is read as it comes, and holds no more than explain shows.
    harness::ProbeReader reader({marksAtMost, shownAtMost});
    bool reported = false;
    // What is typed is asked for once the program begins to read it, where the probe catches
    // its reads; where it cannot, as soon as it says so; and before the run where strace sees it.
    auto const ask = [&] {
        std::cerr << asked << std::flush;
        asked.clear();
    };
    if (!caught && !asked.empty()) {
        ask();
    }
    options.reportTo = [&](std::string_view piece) {
        reported = true;
        reader.add(piece);
        harness::ProbeReader::SoFar const told = reader.soFar();
        if (!asked.empty() && (told.reading || told.uncaught)) {
            ask();
        }
    };
    // At the time limit, or when explain is interrupted, the probe is asked where the program is,
    // where it said how, and the run is shown as far as it went.
    options.askBy = [&] { return reader.askedBy(); };
    options.answered = [&] { return reader.answered(); };
    options.stopOnCancel = true;
    Measured measured;
    measured.traced = options.trace != harness::Trace::None;
    measured.run = harness::run(probed, "", options);
    measured.live = options.outTo != -1;
    if (measured.live) {
        endLive(options.outTo, target.name, measured.run);
    }
    input.cut = input.cut || measured.run.inputCopyCut;
    // A run that did not end in time is shown as far as it went, where the trace tells that;
    // an interrupted one that cannot be shown so ends explain as an interruption does.
    std::string const late = target.name + " did not end within " + secondsText(request.seconds);
    auto const stopped = [&] {
        if (measured.run.interrupted) {
            throw harness::Cancelled();
        }
        throw Failure(late);
    };
    if (measured.run.timedOut && seen.way == Sight::Way::Nothing) {
        stopped();
    }
    measured.report = reader.finish();
    if (measured.run.signal == 0 && !measured.run.timedOut && !measured.report.complete) {
        if (!reported) {
            throw Failure(probed + " gave no report of its allocations: it is no probed build");
        }
        measured.endedEarly = true; // shown to where it ended, and said so
    }
    auto const trace = [&] {
        try {
            return tracedCalls(measured.run, measured.report, probed, seen, measured.writes);
        } catch (TraceIncomplete const&) {
            if (measured.run.timedOut) {
                stopped(); // not tried again: it would not end in time again
            }
            throw;
        }
    };
    if (request.terminal) {
        Traced const traced = trace();
        measured.unresolved = traced.unresolved;
        measured.startedOthers = traced.startedOthers;
        measured.refusedWrites = traced.refusedWrites;
        measured.refusedWhy = traced.refusedWhy;
        measured.endedAt = endedAtOf(measured.report, traced);
        measured.stillAt = stillAtOf(measured.report, traced);
        measured.happenings = happeningsOf(measured.run.out, traced, measured.report.events, true);
        return measured;
    }

    // The trace, where there is one, cuts the output into the writes of the very run that the
    // probe measured. Without one, a second run on a record socket gives the writes.
    if (seen.way != Sight::Way::Nothing) {
        Traced const traced = trace();
        if (traced.failedWrites > 0) {
            throw Failure("only " + std::to_string(measured.run.outSize) + " bytes of " +
                          target.name + "'s output could be kept in a temporary file");
        }
        measured.unresolved = traced.unresolved;
        measured.startedOthers = traced.startedOthers;
        measured.refusedWrites = traced.refusedWrites;
        measured.refusedWhy = traced.refusedWhy;
        measured.endedAt = endedAtOf(measured.report, traced);
        measured.stillAt = stillAtOf(measured.report, traced);
        measured.happenings = happeningsOf(measured.run.out, traced, measured.report.events, false);
        return measured;
    }
    recordWrites(request, target, input, cancel, measured);
    measured.happenings = happeningsOf(measured.writes, measured.report.events);
    return measured;
}

// Run from the build tree, a probed build older than a source of its program, or of the probe
// that it is linked with, is built again first, so that explain never shows the figures of a
// source that is not the one on disk.
void refresh(Program const& program, std::string const& probed, int cancel)
{
    std::string const self = std::filesystem::read_symlink("/proc/self/exe").string();
    if (self.rfind(std::string(BUILD_TREE) + "/", 0) != 0 || harness::emulated() ||
        !newerSource({program.folder, COMMON_DIR, PROBE_DIR}, probed)) {
        return;
    }
    std::string const target = std::string(program.name) + "_probed";
    if (access(CMAKE_PROGRAM, X_OK) != 0) {
        throw Failure(std::string(program.name) +
                      "'s source is newer than its probed build: build it with: cmake --build " +
                      BUILD_TREE + " --target " + target);
    }
    try {
        rebuild(CMAKE_PROGRAM, BUILD_TREE, target, cancel);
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
    switch (harness::executableKind(path)) {
    case harness::Executable::Dynamic:
        break;
    case harness::Executable::Static:
        throw Failure(path + " is statically linked, so the probe cannot be loaded into it: "
                             "explain its source with explain FILE.cpp, or link it with the probe");
    case harness::Executable::Script:
        throw Failure(path + " is a script, not a compiled program: explain shows a program "
                             "built from C or C++, as explain FILE.cpp builds one");
    case harness::Executable::Not64Bit:
        throw Failure(path + " is a 32-bit program, which the probe, built for 64 bits, cannot "
                             "be loaded into");
    case harness::Executable::Other:
        throw Failure(path + " is no program that this machine runs");
    }
    std::filesystem::path const self = std::filesystem::read_symlink("/proc/self/exe");
    std::string const probe =
        (self.parent_path() / PROBED_FROM_BIN / "liballoc_probe.so").lexically_normal().string();
    if (access(probe.c_str(), R_OK) != 0) {
        throw Failure("no probe to load into " + path + " at " + probe +
                      " (a build with the sanitizers has none)");
    }
    // The user's own preloads stay, after the probe.
    char const* const preloads = std::getenv("LD_PRELOAD");
    std::string const preload =
        "LD_PRELOAD=" + probe +
        (preloads == nullptr || *preloads == '\0' ? "" : ":" + std::string(preloads));
    // Named as the reader sees it: a control byte in a name never reaches a terminal raw.
    std::string const name = harness::escaped(std::filesystem::path(path).filename().string());
    // Stepped as it is, without the probe: its main's source, from its debug information, is
    // the debugger's to find.
    return {name, path, name + " gets what is typed here", true, request.args, {preload}, {}, path};
}

// Where the probe's source lives: beside explain, by the same path as when installed.
std::string probeSource()
{
    std::filesystem::path const self = std::filesystem::read_symlink("/proc/self/exe");
    return (self.parent_path() / PROBE_SOURCE_FROM_BIN).lexically_normal().string();
}

} // namespace

std::string secondsText(double seconds)
{
    std::ostringstream text;
    text << seconds << (seconds == 1 ? " second" : " seconds");
    return text.str();
}

Target targetOf(Request const& request, std::optional<Built>& built,
                std::optional<Built>& stepsBuilt, int cancel)
{
    Target target;
    // One of the four runs from its probed build; a file of one's own is built for the run.
    if (request.program != nullptr) {
        Program const& program = *request.program;
        std::filesystem::path const probed = probedBuild(program.name);
        if (access(probed.c_str(), X_OK) != 0) {
            throw Failure("no probed build of " + std::string(program.name) + " at " +
                          probed.string() + " (build it with: cmake --workflow --preset explain)");
        }
        refresh(program, probed.string(), cancel);
        target = {program.name,
                  probed.string(),
                  program.reads == nullptr ? ""
                                           : std::string(program.name) + " reads " + program.reads,
                  program.reads != nullptr,
                  {},
                  {},
                  std::string(program.folder) + "/" + program.name + ".cpp",
                  steppedBuild(program.name).string()};
    } else if (!request.built.empty()) {
        target = loaded(request);
    } else {
        if (access(request.file.c_str(), R_OK) != 0) {
            harness::failWithErrno("cannot read " + request.file);
        }
        // A folder, a FIFO or a device that bears a source file's name is named for what it is.
        std::error_code error;
        auto const type = std::filesystem::status(request.file, error).type();
        if (type == std::filesystem::file_type::directory) {
            throw Failure(request.file + " is a folder, not a source file");
        }
        if (type != std::filesystem::file_type::regular) {
            throw Failure(request.file + " is not a regular file, and so no source file");
        }
        if (harness::emulated()) {
            throw Failure("a file of one's own is built for the machine that explain runs on, "
                          "which this build of explain is not");
        }
        try {
            built.emplace(Recipe{request.file, request.standard, probeSource(), cancel});
            if (request.steps) {
                stepsBuilt.emplace(
                    Recipe{request.file, request.standard, probeSource(), cancel, true});
            }
        } catch (CompileFailed const&) {
            throw Failure(request.file + " did not compile");
        }
        std::string const name =
            harness::escaped(std::filesystem::path(request.file).stem().string());
        target = {name,
                  built->path(),
                  name + " gets what is typed here",
                  true,
                  request.args,
                  {},
                  request.file,
                  stepsBuilt ? stepsBuilt->path() : std::string()};
    }
    return target;
}

std::string slowedBy(Measured const& measured)
{
    if (!measured.run.timedOut || measured.run.interrupted) {
        return "";
    }
    std::string said =
        measured.traced ? " under strace, which slows each of its calls" : std::string();
    // Tenths of a second, as typing goes.
    double const waited = std::round(static_cast<double>(measured.run.waited.count()) / 100) / 10;
    if (measured.live && waited > 0) {
        said += ", besides the " + secondsText(waited) + " that it waited for what was typed";
    }
    return said.empty() && !measured.live ? said : said + " (--timeout gives it longer)";
}

Measured measureTarget(Request const& request, Target const& target, Input& input, int cancel)
{
    // Where the probe cannot catch every call, strace traces them; where strace cannot trace
    // the run in full, as in a very small stack, explain sees less.
    Sight seen = sight();
    std::optional<Measured> measuring;
    std::vector<std::string> reruns; // why each run after the first was made
    while (!measuring) {
        try {
            measuring = measure(request, target, seen, input, cancel);
        } catch (TraceIncomplete const& incomplete) {
            std::optional<Fallback> const next = fallbackOf(seen, request.terminal);
            if (!next) {
                throw Failure("strace could not trace the writes of " + target.name);
            }
            reruns.push_back(incomplete.why + ", so it ran again" + next->how);
            seen = next->sight;
        }
    }
    measuring->leftOut = seen.leftOut;
    reruns.insert(reruns.end(), measuring->reruns.begin(), measuring->reruns.end());
    measuring->reruns = std::move(reruns);
    return *measuring;
}
