// A program's own signal handlers, a cancelled thread and long writes fare under explain as in a
// plain run: the run ends as plainly, with its whole output, and each count that explain says
// is the count of what the output shows.
#include "explaining.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::EndsWith;
using ::testing::IsEmpty;
using ::testing::StartsWith;

using explaining::explainOptions;
using harness::Options;

// What a run of a fixture is given: its arguments, the environment, and whether its input is held
// open, with nothing in it.
struct Given {
    std::vector<std::string> args;
    std::vector<std::string> env;
    bool inputHeldOpen = false;
};

// explain --json on the fixture `file`, given long enough to build it. A run that does not end
// fails at explain's own time limit, far beyond what any fixture here takes.
harness::Outcome explainJson(std::string const& file, Given const& given)
{
    std::vector<std::string> command = {"--json", "--timeout", "20",
                                        std::string(DATA_DIR) + "/" + file};
    if (!given.args.empty()) {
        command.emplace_back("--");
        command.insert(command.end(), given.args.begin(), given.args.end());
    }
    Options options = explainOptions(command);
    options.env = given.env;
    options.timeLimit = std::chrono::seconds(90);
    if (given.inputHeldOpen) {
        options.source = harness::Source::Waiting;
    }
    return harness::run(EXPLAIN_PATH, "", options);
}

// Every write of these fixtures is one line: the writes that explain counts are the lines of the
// output that it shows, and its bytes are theirs.
void expectCountsOfOutput(std::string const& json)
{
    std::string const output = support::outputOf(json);
    Json const end = support::lineOf(json, "end");
    Json const& totals = end["totals"];
    EXPECT_EQ(totals["bytes"].whole(), static_cast<long long>(output.size()));
    EXPECT_EQ(totals["writes"].whole(), std::count(output.begin(), output.end(), '\n'));
}

// Handlers that end the program from inside the probe's report, that jump out of themselves,
// that write hundreds of times on a fast timer, and a thread cancelled among its writes or while
// it waits to read: each run ends as it does plainly, once, and what explain counts is what it
// shows.
TEST(Explain, KeepsWhatHandlersAndCancellationDo)
{
    SKIP_UNDER_EMULATOR();
    struct Case {
        char const* file;
        std::vector<std::string> args;
        std::string last;             // the last line of a plain run's output
        std::string onlyOutput;       // a plain run's output, where it is always the same
        char const* allocatedPerLine; // a line written once after each allocation, or none
        bool waitsForInput = false;   // its input held open, with nothing in it
    };
    std::vector<Case> const cases = {
        {"alarmed.cpp", {}, "ended by the timer\n", "allocating\nended by the timer\n", nullptr},
        {"jumps.cpp", {}, "done\n", "", nullptr},
        {"storm.cpp", {}, "done\n", "", "loop\n"},
        {"cancels.cpp", {}, "joined\n", "", nullptr},
        {"cancels.cpp", {"reads"}, "joined\n", "joined\n", nullptr, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file + (c.args.empty() ? std::string() : " " + c.args.front()));
        auto const outcome = explainJson(c.file, {c.args, {}, c.waitsForInput});
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.exitCode, 0);
        std::string const output = support::outputOf(outcome.out);
        EXPECT_THAT(output, EndsWith(c.last));
        if (!c.onlyOutput.empty()) {
            EXPECT_EQ(output, c.onlyOutput);
        }
        expectCountsOfOutput(outcome.out);
        if (c.allocatedPerLine != nullptr) {
            Json const end = support::lineOf(outcome.out, "end");
            EXPECT_EQ(end["totals"]["allocations"].whole(),
                      static_cast<long long>(support::countOf(output, c.allocatedPerLine)));
        }
        if (support::callsCanBeCaught()) {
            EXPECT_THAT(support::lineOf(outcome.out, "run")["notes"].items, IsEmpty())
                << "it ran again";
        }
    }
}

// A single write far longer than a pipe's or a socket's buffer reaches the output whole, at its
// byte, and the program keeps its arguments, whichever way watches it: strace, or, without
// strace, where the probe cannot catch the calls of a program that blocks SIGSYS, a run again
// that records each write.
TEST(Explain, KeepsLongWritesAndTheArgumentsInEveryWay)
{
    SKIP_UNDER_EMULATOR();
    if (!support::callsCanBeCaught()) {
        GTEST_SKIP() << "the probe cannot catch calls here: strace traces every run";
    }
    support::Folder const folder("explain-long-writes");
    std::string const compiler = explaining::compilerByPath();
    ASSERT_FALSE(compiler.empty());
    char const* const path = std::getenv("PATH");
    std::vector<std::string> const env = {"CXX=" + compiler, "XDG_CACHE_HOME=" + folder / "cache"};
    struct Case {
        long kib; // the long write
        char const* what;
    };
    std::vector<Case> const cases = {
        {100, "longer than the most that one read takes"},
        {300, "longer than a socket's buffer by default"},
    };
    for (auto const& c : cases) {
        for (std::string const& way : {std::string(path != nullptr ? path : ""), folder / "none"}) {
            SCOPED_TRACE(std::to_string(c.kib) + " KiB, " + c.what + ", PATH=" + way);
            std::vector<std::string> withPath = env;
            withPath.push_back("PATH=" + way);
            auto const outcome =
                explainJson("whole.cpp", {{std::to_string(c.kib), "a", "b c"}, withPath});
            EXPECT_EQ(outcome.err, "");
            EXPECT_EQ(outcome.exitCode, 0);
            std::string const output = support::outputOf(outcome.out);
            std::size_t const said = std::string("a\nb c\n").size();
            auto const length = static_cast<std::size_t>(c.kib) * 1024;
            EXPECT_THAT(output, StartsWith("a\nb c\nxxx"));
            EXPECT_EQ(output.size(), said + length);
            std::vector<support::MarkSeen> const writes =
                support::ofEvent(support::marksOf(outcome.out), "write");
            EXPECT_EQ(writes.size(), 2U);
            if (writes.size() == 2) {
                EXPECT_EQ(writes[0].at, static_cast<long long>(said));
                EXPECT_EQ(writes[0].size, static_cast<long long>(said));
                EXPECT_EQ(writes[1].at, static_cast<long long>(said + length));
                EXPECT_EQ(writes[1].size, static_cast<long long>(length));
            }
        }
    }
}

} // namespace
