// pin: rewrites the suite's expectations of every program from the current build, after an
// intended change to a program: its transcript, its lesson (where its output is flushed, and its
// allocations), explain's pinned views of it and the steps that are its lesson; then shows what
// changed, as a diff.
//
//     cmake --build --preset default --target pin       (or: pinner [FOLDER], tests/data by
//     default)
#include "harness.h"
#include "lessons.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The programs as the build made them, from its one list: std::array<Build, N> const builds.
#include "built_programs.inc"

class PinFailed : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::string inputOf(Build const& build)
{
    return build.input == nullptr ? "" : harness::readFile(build.input);
}

harness::Outcome ran(std::string const& path, std::string const& input,
                     harness::Options const& options)
{
    harness::Outcome outcome = harness::run(path, input, options);
    if (outcome.exitCode != 0) {
        throw PinFailed(path + " did not run as it should: " + outcome.err);
    }
    return outcome;
}

// The shortest ending of `write`, 12 bytes at least, that the suite's cut finds first after
// `from` in `transcript`, at the end of the write.
std::string endingOf(std::string const& transcript, std::size_t from, std::string const& write)
{
    std::size_t const end = from + write.size();
    for (std::size_t length = std::min<std::size_t>(12, write.size()); length < write.size();
         ++length) {
        std::string ending = write.substr(write.size() - length);
        if (transcript.find(ending, from) + length == end) {
            return ending;
        }
    }
    return write;
}

// The lesson of a program from a run of it: its writes when standard output is no terminal,
// as endings (those of `old` kept where they still cut the same writes), all but a last one
// that flushed what the script left unflushed, as the end of the run does or a flush on the way
// out of main, which the lesson leaves to the cut's remainder; and its allocations, unless
// `old` leaves them to the library.
lessons::Lesson lessonOf(Build const& build, std::string const& transcript, lessons::Lesson old)
{
    std::string const input = inputOf(build);
    harness::Options records;
    records.sink = harness::Sink::Records;
    std::vector<std::string> writes = ran(build.path, input, records).writes;

    harness::Options options;
    options.args = {build.name};
    std::string const explained = ran(EXPLAIN_PATH, input, options).out;
    if (explained.find("left out: ") != std::string::npos) {
        throw PinFailed(
            "explain tells no causes of writes in this build: pin from the default one");
    }
    std::size_t const last = explained.rfind("\n  @ byte " + std::to_string(transcript.size()) +
                                             ": write " + std::to_string(writes.size()));
    if (last != std::string::npos) {
        std::string const mark = explained.substr(last, explained.find('\n', last + 1) - last);
        bool const script = mark.find(", std::endl at ") != std::string::npos ||
                            mark.find(", cin's tie: ") != std::string::npos;
        if (!script) {
            writes.pop_back();
        }
    }
    lessons::Lesson lesson;
    lesson.comments = old.comments;
    std::size_t from = 0;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        std::string const& write = writes[i];
        bool const kept = i < old.writeEndings.size() &&
                          transcript.find(old.writeEndings[i], from) + old.writeEndings[i].size() ==
                              from + write.size();
        lesson.writeEndings.push_back(kept ? old.writeEndings[i]
                                           : endingOf(transcript, from, write));
        from += write.size();
    }
    if (old.allocations < 0) {
        lesson.allocations = old.allocations;
        lesson.mostLive = old.mostLive;
    } else {
        harness::ProbeReport const report =
            harness::probeReport(ran(build.probed, input, harness::allocationProbe()).report);
        lesson.allocations = report.allocations;
        lesson.mostLive = report.mostLive;
    }
    return lesson;
}

// Explain's view of a program, with the size of a table entry shown as {entry}, as the pinned
// views hold it.
std::string viewOf(std::vector<std::string> args, std::string const& input,
                   std::vector<std::string> env = {})
{
    harness::Options options;
    options.args = std::move(args);
    options.env = std::move(env);
    std::string view = ran(EXPLAIN_PATH, input, options).out;
    std::string const size = std::to_string(lessons::tableEntrySize()) + " bytes";
    for (std::string const kind : {"allocated, ", "released, "}) {
        for (auto at = view.find(kind + size); at != std::string::npos;
             at = view.find(kind + size, at)) {
            view.replace(at, kind.size() + size.size(), kind + "{entry} bytes");
        }
    }
    return view;
}

// Writes `text` to `path` where it differs from what is there, and shows how.
bool pin(std::string const& path, std::string const& text)
{
    std::optional<std::string> old;
    if (std::filesystem::exists(path)) {
        old = harness::readFile(path);
    }
    if (old == text) {
        return false;
    }
    harness::TempFile before;
    std::ofstream(before.path(), std::ios::binary) << old.value_or("");
    std::ofstream(path, std::ios::binary) << text;
    harness::Options options;
    options.args = {"-u", "--label", "before", "--label", path, before.path(), path};
    std::cout << harness::run("/usr/bin/diff", "", options).out;
    return true;
}

// The steps that are a program's lesson in the file at `path`, each the first step at its place in
// the run's steps as explain gives them now. They are left as they are where explain shows no
// steps, or shows them without libstdc++'s printers, whose words the file holds.
bool pinSteps(Build const& build, std::string const& path)
{
    harness::Options options;
    options.args = {"--steps", build.name};
    // A run under the debugger stops at every line: a busy machine may take a while.
    options.timeLimit = std::chrono::minutes(2);
    std::string const view = ran(EXPLAIN_PATH, inputOf(build), options).out;
    std::size_t const leftOut = view.find("\n(steps left out: ");
    if (leftOut != std::string::npos) {
        std::cerr << "pin: " << path << " is left as it is "
                  << view.substr(leftOut + 1, view.find('\n', leftOut + 1) - leftOut - 1) << "\n";
        return false;
    }
    if (view.find("\n(libc++'s values have no printer") != std::string::npos) {
        std::cerr << "pin: " << path
                  << " is left as it is: it holds the words of libstdc++'s printers, and this "
                     "build has libc++\n";
        return false;
    }
    lessons::StepsLesson const old = lessons::readSteps(path);
    lessons::StepsLesson const lesson{old.comments, lessons::stepsAtPlaces(old, view)};
    for (std::size_t i = 0; i < lesson.steps.size(); ++i) {
        if (lesson.steps[i].line.empty()) {
            std::string why = path + ": ";
            why.append(build.name).append(" takes no step at ");
            why.append(lessons::placeOf(old.steps[i].line));
            throw PinFailed(why + " any more: write there the steps of its lesson");
        }
    }
    return pin(path, lessons::stepsText(lesson));
}

} // namespace

int main(int argc, char* argv[])
{
    try {
        std::string const folder = argc > 1 ? argv[1] : DATA_DIR;
        bool changed = false;
        for (Build const& build : builds) {
            std::string const name = build.name;
            std::string const base = folder + "/" += name;
            std::string const input = inputOf(build);
            std::string const transcript = ran(build.path, input, {}).out;
            changed |= pin(base + ".expected", transcript);
            lessons::Lesson const old = std::filesystem::exists(base + ".lesson")
                                            ? lessons::read(base + ".lesson")
                                            : lessons::Lesson{};
            changed |= pin(base + ".lesson", lessons::text(lessonOf(build, transcript, old)));
            // Explain's pinned views, for each program that has them.
            if (std::filesystem::exists(base + ".explained")) {
                changed |= pin(base + ".explained", viewOf({name}, input));
                changed |=
                    pin(base + ".calls.explained",
                        lessons::withoutReasons(viewOf({name}, input, {"PATH=/nonexistent"})));
            }
            if (std::filesystem::exists(base + ".terminal.explained")) {
                std::string const view = viewOf({"--terminal", name}, input);
                changed |= pin(base + ".terminal.explained", view);
                changed |= pin(base + ".terminal.calls.explained", lessons::withoutReasons(view));
            }
            if (std::filesystem::exists(base + ".steps")) {
                changed |= pinSteps(build, base + ".steps");
            }
        }
        std::cout << (changed ? "pin: the expectations above changed\n" : "pin: nothing changed\n");
        return 0;
    } catch (std::exception const& e) {
        std::cerr << "pin: " << e.what() << "\n";
        return 1;
    }
}
