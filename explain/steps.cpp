#include "steps.h"

#include "step_places.h"
#include "steps_file.h"

#include "harness.h"
#include "machine.h"
#include "why.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

#include <sys/statvfs.h>

namespace {

#include "steps_script.inc" // std::array stepsScript of std::string_view: explain/steps/

// Where C stdio's FILE holds the start and the end of its buffered bytes, by which the debugger
// reads what standard output holds at each step; empty for a C library that explain cannot say.
std::string pendingOffsets()
{
#ifdef __GLIBC__
    return std::to_string(offsetof(FILE, _IO_write_base)) + " " +
           std::to_string(offsetof(FILE, _IO_write_ptr));
#else
    return "";
#endif
}

// The command by which gdb runs the script, whose path it finds in its environment.
constexpr char const* runScript =
    "python import os, runpy; runpy.run_path(os.environ['EXPLAIN_STEPS_SCRIPT'])";

// The user's own value of the environment variable `name`, as "=value", or empty where unset.
std::string usersOwn(char const* name)
{
    char const* const value = std::getenv(name);
    return value == nullptr ? "" : std::string("=") + value;
}

// ": " and the last line that the debugger wrote, where it wrote one: why it failed.
std::string lastLineOf(std::string const& said)
{
    std::string_view text = said;
    while (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    std::size_t const start = text.rfind('\n');
    std::string_view const last = text.substr(start == std::string_view::npos ? 0 : start + 1);
    return last.empty() ? "" : ": " + harness::escaped(last.substr(0, 200));
}

// `text` with each address written as hexadecimal ("0x7ffd5e3c") put as "0x".
std::string withoutAddresses(std::string const& text)
{
    static std::regex const address("0x[0-9a-fA-F]+");
    return std::regex_replace(text, address, "0x");
}

// Why two runs of a program wrote other output, in a learner's words, where explain can tell:
// an address that it prints, which differs from run to run, or a variable that it may read
// before it set it; empty where it cannot tell.
std::string whyOutputsDiffer(std::string const& first, std::string const& second,
                             std::vector<Step> const& steps)
{
    if (withoutAddresses(first) == withoutAddresses(second)) {
        return "it prints an address, and where a variable lives differs from one run to the "
               "next";
    }
    auto const lines = [](std::string const& text) {
        std::vector<std::string> found;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            found.push_back(line);
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    if (lines(first) == lines(second)) {
        return "its lines came in another order, as threads that print may write them";
    }
    for (Step const& step : steps) {
        for (std::string const& change : step.changes) {
            if (change.find(", not initialised: ") != std::string::npos) {
                return "it may read a variable before it set it, whose value differs from one "
                       "run to the next";
            }
        }
    }
    return "";
}

// Whether the file system of explain's file `path` has no room left, or gdb said that it found
// none: then what gdb left short is explain's failure, not the program's.
bool roomRanOut(std::string const& path, harness::Outcome const& run)
{
    std::string const& said = run.err;
    struct statvfs folder {};
    bool const full = statvfs(path.c_str(), &folder) == 0 && folder.f_bavail == 0;
    return full || said.find(std::strerror(ENOSPC)) != std::string::npos ||
           said.find(std::strerror(EDQUOT)) != std::string::npos;
}

[[noreturn]] void noRoomFor(std::string const& path)
{
    throw Failure("no room in TMPDIR (" + std::filesystem::path(path).parent_path().string() +
                  ") to keep the steps");
}

} // namespace

// NOLINTBEGIN(bugprone-easily-swappable-parameters): each named as it is declared
Stepped stepsOf(Target const& target, std::string const& stepped, std::string const& input,
                std::string const& output, Stepping const& stepping)
// NOLINTEND(bugprone-easily-swappable-parameters)
{
    Stepped result;
    if (harness::emulated()) {
        result.unseen = "steps left out: the debugger steps a native run, and this explain runs "
                        "under an emulator";
        return result;
    }
    std::string const gdb = harness::onPath("gdb");
    if (gdb.empty()) {
        result.unseen = "steps left out: gdb is not on the PATH (Debian package gdb)";
        return result;
    }
    // gdb hands the program its arguments through a shell's command line, one line long.
    for (std::string const& arg : target.args) {
        if (arg.find('\n') != std::string::npos) {
            result.unseen = "steps left out: an argument of the program holds a line end, which "
                            "gdb cannot hand to it";
            return result;
        }
    }
    harness::TempFile const script;
    harness::TempFile const steps;
    harness::TempFile const written;
    {
        std::ofstream file(script.path(), std::ios::binary);
        for (std::string_view const part : stepsScript) {
            file << part;
        }
        file.close();
        if (file.fail()) {
            noRoomFor(script.path());
        }
    }
    harness::Options options;
    // The script is read as Python whatever its file's name.
    options.args = {"-nx", "-batch", "-ex", runScript, "--args", stepped};
    options.args.insert(options.args.end(), target.args.begin(), target.args.end());
    options.env = {
        "EXPLAIN_STEPS_OUT=" + steps.path(), "EXPLAIN_STEPS_OUTPUT=" + written.path(),
        "EXPLAIN_STEPS_INPUT=" + (input.empty() ? std::string("/dev/null") : input),
        "EXPLAIN_STEPS_SOURCE=" + target.source,
        "EXPLAIN_STEPS_AT_MOST=" + std::to_string(stepping.atMost),
        "EXPLAIN_STEPS_STATE=" + std::string(stepping.state ? "1" : "0"),
        "EXPLAIN_STEPS_PENDING=" + pendingOffsets(), "EXPLAIN_STEPS_SCRIPT=" + script.path(),
        // gdb starts the program through SHELL, which must be a shell; the program
        // gets the user's own SHELL, LINES, COLUMNS and _ back, or none where unset.
        "SHELL=/bin/sh", "EXPLAIN_STEPS_OWN_SHELL=" + usersOwn("SHELL"),
        "EXPLAIN_STEPS_OWN_LINES=" + usersOwn("LINES"),
        "EXPLAIN_STEPS_OWN_COLUMNS=" + usersOwn("COLUMNS"), "EXPLAIN_STEPS_OWN__=" + usersOwn("_")};
    // The run under the debugger has the time that the first run had.
    options.timeLimit = std::chrono::milliseconds(std::llround(stepping.seconds * 1000));
    options.cancel = stepping.cancel;
    options.native = true;
    result.ran = true;
    harness::Outcome const run = harness::run(gdb, "", options);
    StepsEnding const ending = readStepsFile(steps.path(), result);
    if (ending.undebugged) {
        result.ran = false; // the debugger found nothing to step by, and did not run it
        result.unseen =
            "steps left out: " + target.name + " has no debug information (build it with -g)";
        return result;
    }
    // A run cut by its time limit may end in the middle of a line.
    if (!ending.malformed.empty() && !run.timedOut) {
        result.steps.clear();
        result.unseen = "steps left out: gdb's steps hold a line that explain does not read: \"" +
                        harness::escaped(ending.malformed.substr(0, 200)) + "\"";
        return result;
    }
    if (!run.timedOut && !ending.ended) {
        if (roomRanOut(steps.path(), run)) {
            noRoomFor(steps.path());
        }
        result.steps.clear();
        result.unseen = "steps left out: gdb could not step it" + lastLineOf(run.err);
        return result;
    }
    // The steps are placed by the bytes of the first run's output, which must be the same, as
    // far as the run under the debugger went.
    std::string const stepsWrote = harness::readFile(written.path());
    bool const same =
        run.timedOut ? output.compare(0, stepsWrote.size(), stepsWrote) == 0 : stepsWrote == output;
    if (!same && roomRanOut(written.path(), run)) {
        noRoomFor(written.path());
    }
    if (!same) {
        std::string const why = whyOutputsDiffer(output, stepsWrote, result.steps);
        if (stepsWrote.size() == output.size() && !why.empty()) {
            result.notes.push_back("its run under gdb wrote other bytes than its first run, as "
                                   "many of them: " +
                                   why + "; each step stands at its byte");
        } else {
            std::vector<std::size_t> at;
            for (Step const& step : result.steps) {
                at.push_back(step.at);
            }
            LinePlaces const placed = placedLineForLine(output, stepsWrote, at);
            for (std::size_t i = 0; i < result.steps.size(); ++i) {
                result.steps[i].at = placed.at[i];
            }
            result.notes.push_back(
                "its run under gdb wrote other output than its first run" +
                (why.empty() ? std::string() : ": " + why) +
                "; the steps are that run's, each at the line of the output where it stood" +
                (placed.apart ? std::string(", and those among lines that only one run wrote "
                                            "where those lines begin")
                              : std::string()));
        }
    }
    // A step counts the bytes that the program had written, buffered or not; a run that ended
    // with bytes in its buffer, as a crash does, lost them, and its later steps stand where its
    // output ends.
    bool lost = false;
    for (Step& step : result.steps) {
        if (step.at > output.size()) {
            step.at = output.size();
            lost = true;
        }
    }
    if (lost) {
        result.notes.emplace_back("its last steps stand where its output ends: what it had "
                                  "written by then was still in its buffer when it ended, and "
                                  "never reached the output");
    }
    if (run.timedOut) {
        std::ostringstream seconds;
        seconds << stepping.seconds;
        result.unseen = "steps cut after the first " + std::to_string(result.steps.size()) +
                        ": its run under gdb did not end within " + seconds.str() + " second" +
                        (stepping.seconds == 1 ? "" : "s") + " (--timeout gives it longer)";
    } else if (ending.cut) {
        result.unseen = "steps cut after the first " + std::to_string(stepping.atMost) +
                        ": the rest of the run went on without them";
    }
    return result;
}

std::vector<Step> foldedSteps(std::vector<Step> steps)
{
    // The longest pass that is looked for: a loop's body with the calls that it makes.
    constexpr std::size_t longestPass = 64;
    auto const alike = [&](std::size_t a, std::size_t b) {
        return steps[a].line == steps[b].line && steps[a].function == steps[b].function &&
               steps[a].file == steps[b].file;
    };
    std::vector<Step> shown;
    for (std::size_t i = 0; i < steps.size();) {
        Passes const passes = passesFrom(i, steps.size(), longestPass, alike);
        if (passes.count < passesShown + foldedAtLeast) {
            shown.push_back(std::move(steps[i++]));
            continue;
        }
        for (std::size_t const end = i + passesShown * passes.length; i < end; ++i) {
            shown.push_back(std::move(steps[i]));
        }
        std::size_t const end = i + (passes.count - passesShown) * passes.length;
        // The fold stands where its first step does, and says what its last pass did.
        Step fold = steps[i];
        fold.changes.clear();
        for (std::size_t k = end - passes.length; k < end; ++k) {
            fold.changes.insert(fold.changes.end(), steps[k].changes.begin(),
                                steps[k].changes.end());
        }
        fold.foldPasses = passes.count - passesShown;
        fold.foldSteps = end - i;
        std::string lines;
        for (std::size_t k = i; k < i + passes.length; ++k) {
            if (std::find(fold.foldLines.begin(), fold.foldLines.end(), steps[k].line) ==
                fold.foldLines.end()) {
                fold.foldLines.push_back(steps[k].line);
                lines += " " + std::to_string(steps[k].line) + ",";
            }
        }
        lines.pop_back();
        fold.fold = "... and " + grouped(fold.foldPasses) +
                    " more passes like these: " + grouped(fold.foldSteps) + " steps, of line" +
                    (fold.foldLines.size() == 1 ? "" : "s") + lines +
                    (fold.changes.empty() ? "" : "; the last pass did:");
        shown.push_back(std::move(fold));
        i = end;
    }
    return shown;
}

std::string placeOf(Step const& step)
{
    return step.file.substr(step.file.rfind('/') + 1) + ":" + std::to_string(step.line) + " in " +
           step.function;
}

std::vector<std::size_t> stepsBefore(std::vector<Mark> const& marks, std::vector<Step> const& steps)
{
    // After how many steps each mark comes. An allocation or a release: after the last step
    // before it, by the count of them that each step saw. A write or a read: after the steps
    // before its byte, and after the step of its own line among the last of those and the
    // steps at its byte. Never before the mark before it.
    std::vector<std::size_t> after(marks.size());
    std::size_t least = 0;
    for (std::size_t m = 0; m < marks.size(); ++m) {
        Mark const& mark = marks[m];
        // A forked child's allocation or release, which no step counts, goes by its byte.
        bool const event =
            (mark.kind == Happening::Kind::Allocation || mark.kind == Happening::Kind::Release) &&
            !mark.forked;
        std::size_t at = least;
        if (mark.reason().why == "end of the run") {
            at = steps.size(); // the C library's flush at exit, once main has returned
        } else if (event) {
            while (at < steps.size() && steps[at].eventsBefore <= mark.eventsBefore) {
                ++at;
            }
        } else {
            while (at < steps.size() && steps[at].at < mark.at) {
                ++at;
            }
            // A step counts the bytes made so far, buffered or not: the write of byte `at` came
            // after the last step before that byte, and perhaps after steps at it, whose lines
            // made no byte (a flush). It follows the first of those that is its own line.
            std::size_t const from = at > least ? at - 1 : at;
            for (std::size_t s = from; s < steps.size() && (s + 1 == at || steps[s].at == mark.at);
                 ++s) {
                Reason const& made = mark.reason();
                bool const own = steps[s].line == made.line && steps[s].file == made.file;
                bool const called =
                    steps[s].line == made.callerLine && steps[s].file == made.callerFile;
                if (own || called) {
                    at = s + 1;
                    break;
                }
            }
        }
        least = std::max(least, at);
        after[m] = least;
    }
    return after;
}

std::vector<std::size_t> eventsAtSteps(std::vector<Step> const& steps)
{
    std::vector<std::size_t> found;
    for (Step const& step : steps) {
        if (found.empty() || found.back() != step.eventsBefore) {
            found.push_back(step.eventsBefore);
        }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}
