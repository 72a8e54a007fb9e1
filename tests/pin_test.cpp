// The pin command: run on a copy of the suite's data, it brings the copy up to the build, then
// finds nothing more to change, and after a changed figure it writes the build's figure back and
// shows the change; so for a step that the run does not take as pinned. A program changed for an
// exercise fails its own tests, not this one.
#include "support.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

TEST(Pin, RewritesWhatChangedFromTheBuild)
{
    auto const folder =
        std::filesystem::path(::testing::TempDir()) / ("pin-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::copy(DATA_DIR, folder);
    harness::Options options;
    options.args = {folder.string()};
    // pin runs explain on every program, with its steps under gdb: on a busy machine too.
    options.timeLimit = std::chrono::minutes(2);
    auto const first = harness::run(PINNER_PATH, "", options);
    if (!EXPLAIN_SEES_STACKS) {
        // Without stacks explain cannot tell the end of the run's flush from another.
        EXPECT_EQ(first.exitCode, 1);
        EXPECT_THAT(first.err, HasSubstr("pin from the default one"));
        std::filesystem::remove_all(folder);
        return;
    }
    EXPECT_EQ(first.exitCode, 0) << first.err;
    auto const clean = harness::run(PINNER_PATH, "", options);
    EXPECT_EQ(clean.out, "pin: nothing changed\n") << clean.err;
    EXPECT_EQ(clean.exitCode, 0);

    // A figure and a transcript that the build does not give: pin writes the build's back.
    std::string const lesson = (folder / "scopetour.lesson").string();
    std::string const transcript = harness::readFile((folder / "squarecall.expected").string());
    std::string const pinned = harness::readFile(lesson);
    std::size_t const at = pinned.find("\nallocations ") + 1;
    std::string const figure = pinned.substr(at, pinned.find('\n', at) - at);
    std::string changed = pinned;
    changed.replace(at, figure.size(), "allocations 99");
    std::ofstream(lesson) << changed;
    std::ofstream((folder / "squarecall.expected").string()) << "no such transcript\n";
    // And a step that says what the run does not: where explain shows steps, pin writes the
    // run's back.
    std::string const steps = (folder / "squarecall.steps").string();
    std::string const pinnedSteps = harness::readFile(steps);
    std::size_t const change = pinnedSteps.find("\n      ") + 1;
    std::string const said = pinnedSteps.substr(change, pinnedSteps.find('\n', change) - change);
    std::string wrongSteps = pinnedSteps;
    wrongSteps.replace(change, said.size(), "      no such change");
    std::ofstream(steps) << wrongSteps;
    auto const repinned = harness::run(PINNER_PATH, "", options);
    EXPECT_EQ(repinned.exitCode, 0) << repinned.err;
    for (std::string const& line : {std::string("\n-allocations 99\n"), "\n+" + figure + "\n",
                                    std::string("\n-no such transcript\n"),
                                    "\n+" + transcript.substr(0, transcript.find('\n')),
                                    std::string("pin: the expectations above changed\n")}) {
        EXPECT_THAT(repinned.out, HasSubstr(line)) << line << " in\n" << repinned.out;
    }
    EXPECT_EQ(harness::readFile(lesson), pinned);
    EXPECT_EQ(harness::readFile((folder / "squarecall.expected").string()), transcript);
    // squarecall shows no value of the library's, so its steps are pinned under libc++ too.
    if (support::steppable()) {
        EXPECT_THAT(repinned.out, HasSubstr("\n-      no such change\n+" + said + "\n"));
        EXPECT_EQ(harness::readFile(steps), pinnedSteps);
    } else {
        EXPECT_EQ(harness::readFile(steps), wrongSteps) << "pin leaves the steps as they are";
    }
    std::filesystem::remove_all(folder);
}

} // namespace
