// explain's probed builds: where it looked for one that is missing, what it says of one that goes
// wrong, and one older than its source built again before it is run.
#include "explaining.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

using explaining::Alone;
using explaining::explainOptions;
using harness::Options;

// Away from its probed builds, explain says where it looked for them.
TEST(Explain, SaysWhereItLookedForAMissingProbedBuild)
{
    Alone const alone(nullptr);
    auto const outcome = harness::run(alone.explain(), "", explainOptions({"keyorder"}));
    support::expectFailure(outcome,
                           {"",
                            "explain: no probed build of keyorder at " + alone.probed().string() +
                                " (build it with: cmake --workflow --preset explain)\n",
                            1});
}

// What a build gives explain decides what it says: a build without the probe, a report cut
// short, or a program ended by a signal, which shows as the program's end and status.
TEST(Explain, SaysWhatWentWrongWithTheBuild)
{
    Alone const alone(STAND_IN_PATH);
    struct Case {
        char const* mode;
        std::string err;
        int exitCode;
        char const* says; // on standard output, or nothing
    };
    std::vector<Case> const cases = {
        {"plain",
         "explain: " + alone.probed().string() +
             " gave no report of its allocations: it is no probed build\n",
         1, ""},
        // A report cut short at a normal exit is a run that ended as by _exit: shown so.
        {"cut", "", 0, "it ended without exit, as by _exit, quick_exit or exec: "},
        {"signal", "explain: keyorder was ended by signal 15 (Terminated)\n", 128 + SIGTERM, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.mode);
        Options options = explainOptions({"keyorder"});
        options.env = {std::string("STAND_IN=") + c.mode};
        auto const outcome = harness::run(alone.explain(), "", options);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_THAT(outcome.out, HasSubstr(c.says));
    }
}

// Run from the build tree, explain builds a program's probed build again when a source of the
// program is newer, so that it never shows the figures of an older source; the build's messages
// go to standard error.
TEST(Explain, RebuildsAProbedBuildOlderThanItsSource)
{
    SKIP_UNDER_EMULATOR();
    std::string const probed = support::program("keyorder").probed;
    // The program's own source, or the probe's, that it is linked with.
    for (char const* newer : {KEYORDER_SOURCE, PROBE_SOURCE}) {
        SCOPED_TRACE(newer);
        auto const source = std::filesystem::last_write_time(newer);
        std::filesystem::last_write_time(probed, source - std::chrono::hours(1));
        auto outcome = harness::run(EXPLAIN_PATH, "", explainOptions({"keyorder"}));
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_THAT(outcome.err, HasSubstr("keyorder_probed"));
        EXPECT_GE(std::filesystem::last_write_time(probed), source);
        // Up to date, it is not built again.
        EXPECT_EQ(harness::run(EXPLAIN_PATH, "", explainOptions({"keyorder"})).err, "");
    }
}

} // namespace
