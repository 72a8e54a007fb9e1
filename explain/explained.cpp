#include "explained.h"

#include "block_marks.h"
#include "build.h"
#include "compare.h"
#include "run.h"
#include "steps.h"
#include "view.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// How a run failed: stopped at the time limit or ended by a signal, or its own status.
Failed failedOf(Measured const& measured, Target const& target, Request const& request)
{
    harness::Outcome const& run = measured.run;
    if (run.interrupted) {
        return {"", 1}; // explain then ends by the signal that interrupted it
    }
    if (run.timedOut) {
        return {target.name + " did not end within " + secondsText(request.seconds) +
                    slowedBy(measured),
                1};
    }
    if (run.signal != 0) {
        return {target.name + " was ended by signal " + std::to_string(run.signal) + " (" +
                    strsignal(run.signal) + ")",
                128 + run.signal};
    }
    return {"", run.exitCode};
}

Ended endedOf(harness::Outcome const& run)
{
    return {run.exitCode, run.signal, run.timedOut, run.interrupted};
}

// The steps of the run, from a run of its own under the debugger, which the heading says.
Stepped stepsFor(Request const& request, Target const& target, Input const& input,
                 Measured& measured, int cancel)
{
    Stepped stepped;
    if (target.stepped.empty()) {
        stepped.unseen = "steps left out: explain has no build of it to step";
    } else if (input.cut) {
        stepped.unseen = "steps left out: the input was more than explain keeps to run it again";
    } else if (!input.unrepeatable.empty()) {
        stepped.unseen = "steps left out: " + input.unrepeatable;
    } else if (measured.run.outSize != measured.run.out.size() || measured.run.interrupted) {
        stepped.unseen = "steps left out: its run did not end within what explain shows";
    } else if (SteppedInput const given =
                   input.given ? steppedInputOf(*input.given) : SteppedInput{};
               !given.unseen.empty()) {
        stepped.unseen = given.unseen;
    } else {
        // A page draws each step's frames, and another tool may too.
        bool const state =
            request.view == Request::View::Html || request.view == Request::View::Json;
        Stepping const stepping{request.stepsAtMost, state, request.seconds, cancel};
        std::string const path = input.given  ? given.path
                                 : input.copy ? input.copy->path()
                                              : std::string();
        stepped = stepsOf(target, target.stepped, path, measured.run.out, stepping);
    }
    if (stepped.ran) {
        measured.reruns.emplace_back("once more under gdb for its steps");
    }
    return stepped;
}

// What a view says it left out: the source lines, and the steps with what they could not show;
// the lines and the steps left out for one reason, as a program without debug information, are
// said once.
struct LeftOut {
    std::string unseen;
    std::vector<std::string> steps;
};

LeftOut leftOutOf(Measured const& measured, Stepped const& stepped)
{
    LeftOut left{unseenOf(measured), stepped.notes};
    if (!stepped.unseen.empty()) {
        left.steps.insert(left.steps.begin(), stepped.unseen);
    }
    std::string const lines = "source lines left out: ";
    std::string const steps = "steps left out: ";
    if (!left.steps.empty() && left.unseen.rfind(lines, 0) == 0 &&
        left.steps.front().rfind(steps, 0) == 0 &&
        left.unseen.compare(lines.size(), std::string::npos, left.steps.front(), steps.size()) ==
            0) {
        left.unseen = "source lines and steps left out: " + left.unseen.substr(lines.size());
        left.steps.erase(left.steps.begin());
    }
    return left;
}

// The timeline of rows, marks and listed steps, in the order in which a list shows them: each
// step at its byte, placed among the marks as stepsBefore says, and the rows between them.
std::vector<Entry> timelineOf(Explained const& run)
{
    std::vector<std::size_t> const after = stepsBefore(run.marks, run.listed);
    std::vector<Entry> timeline;
    std::size_t at = 0;
    auto const add = [&](Entry::Kind kind, std::size_t where, std::size_t index) {
        // A step can stand past the output shown, as where bytes in a buffer were lost.
        std::size_t const reached = std::min(where, run.transcript.size());
        if (reached > at) {
            timeline.push_back({Entry::Kind::Rows, at, reached, 0});
            at = reached;
        }
        timeline.push_back({kind, where, where, index});
    };
    std::size_t next = 0;
    for (std::size_t s = 0; s <= run.listed.size(); ++s) {
        for (; next < run.marks.size() && after[next] == s; ++next) {
            add(Entry::Kind::Mark, run.marks[next].at, next);
        }
        if (s < run.listed.size()) {
            add(Entry::Kind::Step, run.listed[s].at, s);
        }
    }
    if (at < run.transcript.size()) {
        timeline.push_back({Entry::Kind::Rows, at, run.transcript.size(), 0});
    }
    return timeline;
}

} // namespace

Explaining explainRun(Request const& request, int cancel)
{
    std::optional<Built> built;
    std::optional<Built> stepsBuilt;
    Target const target = targetOf(request, built, stepsBuilt, cancel);
    Input input;
    Measured measured = measureTarget(request, target, input, cancel);
    Stepped stepped;
    if (request.steps) {
        stepped = stepsFor(request, target, input, measured, cancel);
    }
    Explaining explaining;
    Explained& run = explaining.run;
    run.program = target.name;
    run.title = "explain " + std::string(request.terminal ? "--terminal " : "") + target.name;
    run.heading = heading(request, target);
    LeftOut left = leftOutOf(measured, stepped);
    run.leftOut = std::move(left.unseen);
    run.notes = std::move(left.steps);
    // Output past what explain shows is left out, with the marks there, and said so.
    run.transcript = shownOf(measured);
    run.cut = cutOf(measured, target, run.transcript.size());
    run.ending = endingOf(measured, request);
    Beyond const beyond{measured.report.writesLeftOut, measured.report.readsLeftOut};
    run.marks = marksOf(measured.happenings, run.transcript, run.transcript.size(), true, beyond,
                        eventsAtSteps(stepped.steps));
    markBlocks(run.marks, stepped.steps);
    run.listed = foldedSteps(stepped.steps);
    run.steps = std::move(stepped.steps);
    run.timeline = timelineOf(run);
    run.foldRows = measured.run.timedOut;
    run.totals = totalsOf(measured);
    run.ended = endedOf(measured.run);
    run.legend = legend();
    run.source = target.source;
    explaining.failed = failedOf(measured, target, request);
    return explaining;
}

Comparing compareRuns(Request const& request, int cancel)
{
    std::array<std::optional<Built>, 2> built;
    std::array<std::optional<Built>, 2> stepsBuilt;
    std::array<Target, 2> targets;
    std::array<std::optional<Measured>, 2> measured;
    std::array<Stepped, 2> stepped;
    Input input; // both runs get the same input
    for (std::size_t k = 0; k < 2; ++k) {
        Request one = request;
        one.program = request.compared.at(k).program;
        one.file = request.compared.at(k).file;
        targets.at(k) = targetOf(one, built.at(k), stepsBuilt.at(k), cancel);
        measured.at(k) = measureTarget(one, targets.at(k), input, cancel);
        if (request.steps) {
            stepped.at(k) = stepsFor(one, targets.at(k), input, *measured.at(k), cancel);
        }
    }
    Comparing comparing;
    Compared& runs = comparing.runs;
    runs.stepped = request.steps;
    runs.title = "explain --compare " + targets[0].name + " " + targets[1].name;
    runs.heading = "rows | and marks @ of both, - only in " + targets[0].name + ", + only in " +
                   targets[1].name;
    for (std::size_t k = 0; k < 2; ++k) {
        Measured const& one = *measured.at(k);
        runs.names.at(k) = targets.at(k).name;
        LeftOut const left = leftOutOf(one, stepped.at(k));
        if (!left.unseen.empty()) {
            runs.notes.push_back(targets.at(k).name + ": " + left.unseen);
        }
        for (std::string const& note : left.steps) {
            runs.notes.push_back(targets.at(k).name + ": " + note);
        }
        if (one.givenTyped) {
            runs.notes.push_back(targets.at(k).name + ": given what was typed for " +
                                 targets.at(0).name +
                                 ", from explain's copy of it; not shown as it ran");
        }
        runs.steps.at(k) = foldedSteps(std::move(stepped.at(k).steps));
        runs.transcripts.at(k) = one.run.out;
        runs.marks.at(k) = marksOf(one.happenings, one.run.out, one.run.out.size(), false);
        runs.endings.at(k) = endingOf(one, request);
        runs.totals.at(k) = totalsOf(one);
        runs.ended.at(k) = endedOf(one.run);
        comparing.failed.at(k) = failedOf(one, targets.at(k), request);
    }
    runs.lines = alignedOf(runs.transcripts[0], runs.marks[0], runs.transcripts[1], runs.marks[1]);
    runs.stepLines = alignedStepsOf(runs.steps[0], runs.steps[1]);
    return comparing;
}
