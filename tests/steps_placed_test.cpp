// Where explain --steps can place a run's steps and where it leaves them out: a program built
// elsewhere, stepped by its debug information; steps that cannot be placed at the output shown;
// a run under gdb with other output than the first; and no debugger at all.
#include "stepped_runs.h"
#include "support.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using stepped::explain;
using stepped::leftOutOf;
using stepped::stepping;
using ::testing::HasSubstr;

// A program built elsewhere is stepped by the source of its main, from its debug information,
// as explain steps the same file built by itself; without debug information, one line says that
// neither its lines nor its steps can be shown, and it runs only once.
TEST(Steps, StepAProgramBuiltElsewhereByItsDebugInformation)
{
    if (!support::steppable() || !PRELOAD_PROBE) {
        GTEST_SKIP() << "no native gdb, or no probe to load: a program built elsewhere is not run";
    }
    support::Folder const folder("steps-elsewhere");
    char const* const cxx = std::getenv("CXX");
    std::string const compiler = cxx != nullptr && *cxx != '\0' ? cxx : "c++";
    std::string const built = folder / "stepping";
    harness::Options compile;
    compile.args = {"-std=c++17", "-g", "-O0", stepping, "-o", built};
    ASSERT_EQ(harness::run(harness::onPath(compiler), "", compile).exitCode, 0) << compiler;

    auto const elsewhere = explain({"--json", "--steps", built});
    EXPECT_EQ(elsewhere.err, "");
    EXPECT_EQ(leftOutOf(elsewhere.out), "it ran 2 times: once more under gdb for its steps");
    auto const steps = support::stepsOf(elsewhere.out);
    EXPECT_EQ(support::stepAt(steps, "stepping.cpp", 24, "main", "int& second = v[1];").changes,
              std::vector<std::string>{"second refers to v[1] in main (2): no copy"});
    // Each step where the same file built by explain has it: file, line, function and source.
    auto const placed = [](std::vector<support::StepSeen> const& seen) {
        std::vector<std::string> places;
        places.reserve(seen.size());
        for (auto const& step : seen) {
            places.push_back(std::filesystem::path(step.file).filename().string() + ":" +
                             std::to_string(step.line) + " " + step.function + ": " + step.source +
                             step.folded);
        }
        return places;
    };
    EXPECT_EQ(placed(steps),
              placed(support::stepsOf(explain({"--json", "--steps", stepping}).out)));

    auto const bare = explain({"--json", "--steps", VECTOR_BARE_PATH});
    EXPECT_EQ(bare.exitCode, 0);
    EXPECT_EQ(leftOutOf(bare.out), "source lines and steps left out: vector_bare has no debug "
                                   "information (build it with -g)");
    EXPECT_TRUE(support::stepsOf(bare.out).empty());
}

// Steps that could not be placed at the bytes of the output shown are left out, and a line says
// why: a debugger that wrote no steps, and a run under it that wrote other output than the first.
TEST(Steps, AreLeftOutWhereTheyCannotBePlaced)
{
    if (!support::steppable()) {
        GTEST_SKIP() << "no native gdb here: the view without steps is tested below";
    }
    support::Folder const folder("steps-unplaced");
    std::string const gdb = folder / "gdb";
    std::ofstream(gdb) << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(gdb, std::filesystem::perms::owner_all);
    harness::Options options;
    options.args = {"--json", "--steps", "squarecall"};
    char const* const path = std::getenv("PATH");
    options.env = {"PATH=" + folder / "" + ":" + (path != nullptr ? path : "/usr/bin:/bin")};
    auto const silent = harness::run(EXPLAIN_PATH, "", options);
    EXPECT_EQ(silent.exitCode, 0);
    EXPECT_EQ(leftOutOf(silent.out), "it ran 2 times: once more under gdb for its steps");
    EXPECT_EQ(support::notesOf(silent.out),
              std::vector<std::string>{"steps left out: gdb could not step it"});
    EXPECT_TRUE(support::stepsOf(silent.out).empty());
}

// A run under gdb that wrote other output than the first run, with lines of its own: its steps
// are shown, each at its line of the first run's output, and a note says so.
TEST(Steps, OfAnotherOutputStandAtTheirLines)
{
    if (!support::steppable()) {
        GTEST_SKIP() << "no native gdb here";
    }
    support::Folder const folder("steps-reruns");
    harness::Options options;
    options.args = {"--json", "--steps", std::string(DATA_DIR) + "/reruns.cpp"};
    char const* const path = std::getenv("PATH");
    options.env = {"RUNS_FILE=" + folder / "runs",
                   "PATH=" + std::string(path != nullptr ? path : "/usr/bin:/bin")};
    options.timeLimit = std::chrono::minutes(2);
    auto const outcome = harness::run(EXPLAIN_PATH, "", options);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    std::string const output = support::outputOf(outcome.out);
    ASSERT_EQ(output.rfind("start\n\n", 0), 0U) << output; // the first run had run no time before
    auto const steps = support::stepsOf(outcome.out);
    ASSERT_FALSE(steps.empty());
    long long before = 0;
    for (auto const& step : steps) {
        EXPECT_GE(step.at, before) << step.line;
        before = step.at;
    }
    auto const end = support::stepAt(steps, "reruns.cpp", 22, "main", "std::cout << \"end");
    EXPECT_EQ(end.at, static_cast<long long>(output.find("end")));
    std::string notes;
    Json const heading = support::lineOf(outcome.out, "run");
    for (Json const& note : heading["notes"].items) {
        notes += note.text + "\n";
    }
    EXPECT_THAT(notes, HasSubstr("its run under gdb wrote other output than its first run"));
}

// Without the debugger, the view without its steps, said once.
TEST(Steps, AreLeftOutWithoutADebugger)
{
    harness::Options options;
    options.args = {"--json", "--steps", "squarecall"};
    options.env = {"PATH=/nonexistent"};
    auto const without = harness::run(EXPLAIN_PATH, "", options);
    EXPECT_EQ(without.exitCode, 0);
    EXPECT_THAT(support::notesOf(without.out),
                ::testing::Contains(harness::emulated()
                                        ? "steps left out: the debugger steps a native run, and "
                                          "this explain runs under an emulator"
                                        : "steps left out: gdb is not on the PATH (Debian package "
                                          "gdb)"));
    EXPECT_TRUE(support::stepsOf(without.out).empty());
    options.args = {"--json", "squarecall"};
    auto const plain = harness::run(EXPLAIN_PATH, "", options);
    EXPECT_EQ(support::marksOf(without.out), support::marksOf(plain.out));
    EXPECT_EQ(support::foldsOf(without.out), support::foldsOf(plain.out));
}

} // namespace
