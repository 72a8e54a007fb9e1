// Threads, signal handlers and other processes: each thread's events at their lines, a program
// that starts another or leaves one running, a handler's writes in their place, and the probe that
// never waits on the program's locks.
#include "explaining.h"

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <csignal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

using explaining::explainOptions;
using explaining::saying;
using explaining::seesStacks;
using harness::Options;

// Threads: the probe counts and reports each thread's events in turn, at their lines, each in
// the function that the symbol table names.
TEST(Explain, CountsEachThreadsEventsAtTheirLines)
{
    SKIP_UNDER_EMULATOR();
    auto const threads =
        harness::run(EXPLAIN_PATH, "", explainOptions({std::string(DATA_DIR) + "/threads.cpp"}));
    EXPECT_EQ(threads.err, "");
    EXPECT_EQ(threads.exitCode, 0);
    EXPECT_THAT(threads.out, HasSubstr("  | 300 characters$"));
    EXPECT_THAT(threads.out, HasSubstr(" 0 live at exit\n"));
    for (char const* line : {"threads.cpp:11", "threads.cpp:12"}) {
        EXPECT_EQ(saying(support::marksIn(threads.out),
                         std::string(", std::string at ") + line + " in a lambda in main")
                      .size(),
                  1U)
            << threads.out;
    }
}

// Another program that the program started is said once, whether it writes or not; its write
// is marked as that program's, and a thread's write is traced with its cause and line as the
// main thread's are. The other program's write is not the probe's to catch: the run that strace
// traced, after the one that found so, is said.
TEST(Explain, SaysOnceThatAProgramStartedAnother)
{
    SKIP_UNDER_EMULATOR();
    std::string const once = "it started another program, which is not explained but for its "
                             "writes";
    for (char const* file : {"started.cpp", "quiet.cpp"}) {
        SCOPED_TRACE(file);
        auto const outcome =
            harness::run(EXPLAIN_PATH, "", explainOptions({std::string(DATA_DIR) + "/" + file}));
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_THAT(outcome.out, HasSubstr(once));
        EXPECT_EQ(outcome.out.find(once), outcome.out.rfind(once)) << outcome.out;
    }
    auto const started =
        harness::run(EXPLAIN_PATH, "", explainOptions({std::string(DATA_DIR) + "/started.cpp"}));
    if (support::callsCanBeCaught()) {
        EXPECT_THAT(started.out, HasSubstr("it ran 2 times: its caught writes do not add up to its "
                                           "output, so it ran again under strace"));
    }
    auto const writes = saying(support::marksIn(started.out), ": write ");
    ASSERT_EQ(writes.size(), 4U) << started.out;
    if (seesStacks()) {
        for (auto const& [mark, said] : std::vector<std::pair<std::size_t, std::string>>{
                 {0, ", std::endl at started.cpp:9 in "},
                 {1, ", std::endl at started.cpp:11 in main"},
                 {2, "bytes, by another program that it started\n"},
                 {3, ", std::endl at started.cpp:15 in main"}}) {
            EXPECT_THAT((writes[mark] + "\n"), HasSubstr(said));
        }
    }
}

// The probe never waits on a lock of the program's while it holds its own, nor leaves its own
// held in a child: a thread that writes from inside fflush, under standard output's lock, while
// another allocates, a thread that loads a library whose constructor allocates, under the
// loader's lock, while another allocates from new stacks, and a threaded program that forks,
// each end as they do alone.
TEST(Explain, NeverWaitsOnTheProgramsLocks)
{
    SKIP_UNDER_EMULATOR();
    struct Case {
        char const* file;
        char const* argument;
        char const* says;
    };
    for (Case const& c : {Case{"contend.cpp", nullptr, " bytes, 2000 writes, "},
                          Case{"loads.cpp", CONSTRUCTS_PATH, "loaded$\n"},
                          Case{"forks.cpp", nullptr, "  | 50 children ended$\n"}}) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> arguments = {"--timeout", "60",
                                              std::string(DATA_DIR) + "/" + c.file};
        if (c.argument != nullptr) {
            arguments.insert(arguments.end(), {"--", c.argument});
        }
        Options options = explainOptions(arguments);
        options.timeLimit = std::chrono::seconds(90);
        auto const outcome = harness::run(EXPLAIN_PATH, "", options);
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_THAT(outcome.out, HasSubstr(c.says));
        EXPECT_THAT(outcome.out, HasSubstr(" 0 live at exit\n"));
    }
}

// A signal handler's write, caught while its own thread reports a write or an allocation, is
// made at once and reported in the order in which it reached the output: every row is a whole
// line of the program's, each of the handler's writes is its own write(2) in the handler, and the
// run is explained from its one run, with no strace (which a timer this fast would hold up).
// A handler's allocation is counted and reported likewise.
TEST(Explain, ReportsAHandlersWritesInTheirPlace)
{
    if (!support::callsCanBeCaught()) {
        GTEST_SKIP() << "the probe catches the calls of a native run, where the machine lets it";
    }
    auto const ticking = [](char const* how) {
        Options options =
            explainOptions({"--timeout", "30", std::string(DATA_DIR) + "/ticks.cpp", "--", how});
        options.timeLimit = std::chrono::seconds(60);
        return harness::run(EXPLAIN_PATH, "", options);
    };
    auto const outcome = ticking("writes");
    EXPECT_EQ(outcome.err, "");
    ASSERT_EQ(outcome.exitCode, 0);
    std::istringstream lines(outcome.out);
    int ticks = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  | ", 0) != 0) {
            continue;
        }
        std::string const row = line.substr(4);
        ticks += row == "tick$" ? 1 : 0;
        EXPECT_TRUE(row == "tick$" || row == "start$" || row == "ticked$" ||
                    (row.size() > 1 && row.back() == '$' &&
                     row.find_first_not_of("0123456789") == row.size() - 1))
            << "a row that is no line of the program's: " << row;
    }
    EXPECT_EQ(ticks, 200);
    EXPECT_THAT(outcome.out, HasSubstr(", 5 bytes, its own write(2) at ticks.cpp:24 in writes"));

    // A handler's allocations, made while its thread reports a write, are counted and marked
    // after it: one for each tick, never waiting for the lock that its own thread holds.
    auto const allocated = ticking("allocates");
    EXPECT_EQ(allocated.err, "");
    ASSERT_EQ(allocated.exitCode, 0);
    // One allocation a tick: 200, and those of a tick or two after the loop's last test.
    std::smatch totals;
    ASSERT_TRUE(
        std::regex_search(allocated.out, totals,
                          std::regex(", (\\d+) allocations, 1 live at most, 0 live at exit\n$")))
        << allocated.out;
    EXPECT_GE(std::stoi(totals[1]), 200);
    EXPECT_LE(std::stoi(totals[1]), 210);
}

// A program that leaves a child running in a session of its own ends explain when it ends: the
// child, which holds the output open, is stopped, and that is said.
TEST(Explain, StopsWhatAProgramLeavesRunning)
{
    SKIP_UNDER_EMULATOR();
    Options options = explainOptions({"--timeout", "30", std::string(DATA_DIR) + "/leaves.cpp"});
    options.timeLimit = std::chrono::seconds(45);
    auto const outcome = harness::run(EXPLAIN_PATH, "", options);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_THAT(outcome.out,
                HasSubstr("it left 1 program running when it ended, which explain stopped"));
    std::size_t const row = outcome.out.find("\n  | ");
    ASSERT_NE(row, std::string::npos) << outcome.out;
    pid_t const child = std::atoi(outcome.out.c_str() + row + 5);
    ASSERT_GT(child, 0) << outcome.out;
    EXPECT_EQ(kill(child, 0), -1) << "the child still runs";
}

} // namespace
