#include "measure.h"

#include "abilities.h"
#include "probe_report.h"
#include "recorded.h"
#include "run_input.h"
#include "shown_live.h"
#include "trace.h"
#include "ways.h"
#include "why.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <unistd.h>

namespace {

// Lets a list go, its memory with it: what it held has been read into what comes of it.
template <typename List>
void letGo(List& list)
{
    List().swap(list);
}

// The traced calls of a run, and its writes as they cut its output: they must add up to it.
// Where they cannot, as when strace cannot run in full, why, for the heading of the run that
// comes after it.
std::variant<Traced, Unseen> tracedCalls(harness::Outcome const& run,
                                         harness::ProbeReport const& report,
                                         std::string const& probed, Sight const& seen,
                                         std::vector<std::size_t>& writes)
{
    // A program that blocks SIGSYS where it writes is ended by the probe's trap, not by itself.
    bool const caught = rungOf(seen.way).caught;
    if (caught && report.catching == 0) {
        return Unseen{"the probe could not catch its calls"};
    }
    if (caught && report.missed > 0) {
        return Unseen{"a signal handler made more calls than the probe keeps while it "
                      "reports"};
    }
    if (caught && run.signal == SIGSYS) {
        return Unseen{"it blocks SIGSYS, by which the probe catches its calls"};
    }
    Traced traced = caught ? caughtOf(report, probed, seen.addr2line)
                           : traceOf(run.trace ? run.trace->path() : std::string(), report, probed,
                                     seen.addr2line);
    writes.clear();
    std::size_t from = 0;
    // The bytes of a write of `size` from byte `from` that the output kept.
    auto const kept = [&](std::size_t size) {
        return std::min(size, run.out.size() - std::min(from, run.out.size()));
    };
    for (auto const& call : traced.calls) {
        if (call.kind == Call::Kind::Write) {
            writes.push_back(kept(call.size));
            from += call.size;
        }
    }
    std::size_t const reported = from + (caught ? report.bytesLeftOut : 0);
    // The write that the time limit ended the program in reached the output, but not the report.
    bool const endedInAWrite = caught && run.timedOut && reported < run.outSize;
    if (reported != run.outSize && !endedInAWrite) {
        return Unseen{caught ? "its caught writes do not add up to its output"
                             : "strace did not trace every write"};
    }
    if (endedInAWrite && report.detailUntil < 0) {
        Call last;
        last.size = run.outSize - reported;
        last.time = std::numeric_limits<long long>::max();
        last.unreported = true;
        traced.calls.push_back(last);
        writes.push_back(kept(last.size));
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

// The run of `target`, watched as `seen` says, and what was measured of it; or, where that way
// could not see it in full, why.
std::variant<Measured, Unseen> measure(Request const& request, Target const& target,
                                       Sight const& seen, Input& input, int cancel)
{
    std::string const& probed = target.probed;
    bool const caught = rungOf(seen.way).caught;
    harness::Options options = harness::allocationProbe(0, !seen.addr2line.empty(), caught);
    options.trace = rungOf(seen.way).trace;
    // The probe cuts a terminal's output into its writes itself.
    options.terminalWhole = caught;
    // The probe unwinds no stack that explain would not keep.
    options.env.push_back(std::string(probe::stacksUntilVariable) + "=" +
                          std::to_string(shownAtMost));
    options.env.push_back(std::string(probe::stacksAtMostVariable) + "=" +
                          std::to_string(marksAtMost));
    // A pipe, as in a pipeline: the program can neither seek nor reopen its output, and where
    // the probe catches the writes their count tells each event's byte. Where nothing sees the
    // writes, the offset of a file that the output lands in is all that can tell it.
    options.sink = request.terminal           ? harness::Sink::Terminal
                   : seen.way == Way::Nothing ? harness::Sink::File
                                              : harness::Sink::Pipe;
    options.outputBatched = true;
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
    // empty input. A comparison, the steps and a run whose writes nothing traces are run again.
    bool const rerun = !request.compared.empty() || request.steps ||
                       (seen.way == Way::Nothing && !request.terminal);
    RunInput ran = inputOfRun(request, target, caught, rerun, input, options);
    std::string& asked = ran.asked;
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
    measured.givenTyped = target.reads && !ran.first && !input.given && input.typed;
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
    if (measured.run.timedOut && seen.way == Way::Nothing) {
        stopped();
    }
    measured.report = reader.finish();
    keepWhatWasRead(input, measured.report);
    if (measured.run.signal == 0 && !measured.run.timedOut && !measured.report.complete) {
        if (!reported) {
            throw Failure(probed + " gave no report of its allocations: it is no probed build");
        }
        measured.endedEarly = true; // shown to where it ended, and said so
    }
    auto const trace = [&] {
        std::variant<Traced, Unseen> traced =
            tracedCalls(measured.run, measured.report, probed, seen, measured.writes);
        if (std::holds_alternative<Unseen>(traced) && measured.run.timedOut) {
            stopped(); // not tried again: it would not end in time again
        }
        return traced;
    };
    // The trace, where there is one, cuts the output into the writes of the very run that the
    // probe measured, as strace's does a terminal's. Without one, a second run on a record socket
    // gives the writes.
    if (request.terminal || seen.way != Way::Nothing) {
        std::variant<Traced, Unseen> const watched = trace();
        if (auto const* unseen = std::get_if<Unseen>(&watched)) {
            return *unseen;
        }
        auto const& traced = std::get<Traced>(watched);
        letGo(measured.report.calls);
        letGo(measured.report.stacks);
        if (!request.terminal && traced.failedWrites > 0) {
            throw Failure("only " + std::to_string(measured.run.outSize) + " bytes of " +
                          target.name + "'s output could be kept in a temporary file");
        }
        measured.unresolved = traced.unresolved;
        measured.startedOthers = traced.startedOthers;
        measured.replacedItself = traced.replacedItself;
        measured.refusedWrites = traced.refusedWrites;
        measured.refusedWhy = traced.refusedWhy;
        measured.endedAt = endedAtOf(measured.report, traced);
        measured.stillAt = stillAtOf(measured.report, traced);
        measured.happenings =
            happeningsOf(measured.run.out, traced, measured.report.events, request.terminal);
        letGo(measured.report.events);
        return measured;
    }
    recordWrites(request, target, input, cancel, measured);
    measured.happenings = happeningsOf(measured.writes, measured.report.events);
    letGo(measured.report.events);
    return measured;
}

} // namespace

std::string secondsText(double seconds)
{
    std::ostringstream text;
    text << seconds << (seconds == 1 ? " second" : " seconds");
    return text.str();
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
    Abilities const here = abilitiesHere();
    Sight seen = firstSight(here);
    std::vector<std::string> reruns; // why each run after the first was made
    for (;;) {
        std::variant<Measured, Unseen> watched = measure(request, target, seen, input, cancel);
        if (auto* measured = std::get_if<Measured>(&watched)) {
            measured->leftOut = seen.leftOut;
            reruns.insert(reruns.end(), measured->reruns.begin(), measured->reruns.end());
            measured->reruns = std::move(reruns);
            return std::move(*measured);
        }
        std::optional<Again> const next = nextSight(seen, request.terminal, here);
        std::string const& why = std::get<Unseen>(watched).why;
        if (!next) {
            // Each run that was made is said, as a heading would say it.
            std::string said = "strace could not trace the writes of " + target.name + " in ";
            said += std::to_string(reruns.size() + 1);
            said += reruns.empty() ? " run: " : " runs: ";
            for (auto const& before : reruns) {
                said += before;
                said += "; then ";
            }
            said += why;
            throw Failure(said);
        }
        reruns.push_back(why + ", so it ran again" + next->how);
        seen = next->sight;
    }
}
