// Threads, signal handlers and other processes: each thread's events at their lines, a program
// that starts another or leaves one running, a handler's writes in their place, and the probe that
// never waits on the program's locks.
#include "explaining.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <csignal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

using explaining::explainOptions;
using explaining::seesStacks;
using harness::Options;

// Threads: the probe counts and reports each thread's events in turn, at their lines, each in
// the function that the symbol table names.
TEST(Explain, CountsEachThreadsEventsAtTheirLines)
{
    SKIP_UNDER_EMULATOR();
    auto const threads = harness::run(
        EXPLAIN_PATH, "", explainOptions({"--json", std::string(DATA_DIR) + "/threads.cpp"}));
    EXPECT_EQ(threads.err, "");
    EXPECT_EQ(threads.exitCode, 0);
    EXPECT_THAT(support::outputOf(threads.out), HasSubstr("300 characters\n"));
    EXPECT_EQ(support::lineOf(threads.out, "end")["totals"]["liveAtEnd"].whole(), 0);
    auto const marks = support::marksOf(threads.out);
    for (char const* line : {"threads.cpp:11 ", "threads.cpp:12 "}) {
        EXPECT_EQ(std::count_if(marks.begin(), marks.end(),
                                [&](support::MarkSeen const& mark) {
                                    return mark.cause == "std::string" &&
                                           mark.where == std::string(line) + "in a lambda in main";
                                }),
                  1)
            << line << threads.out;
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
    auto const started = harness::run(
        EXPLAIN_PATH, "", explainOptions({"--json", std::string(DATA_DIR) + "/started.cpp"}));
    if (support::callsCanBeCaught()) {
        EXPECT_THAT(support::lineOf(started.out, "run")["leftOut"].text,
                    HasSubstr("it ran 2 times: its caught writes do not add up to its output, so "
                              "it ran again under strace"));
    }
    auto const writes = support::ofEvent(support::marksOf(started.out), "write");
    ASSERT_EQ(writes.size(), 4U) << started.out;
    if (seesStacks()) {
        // Each write's cause and the start of its place, or no place at all.
        struct Said {
            std::size_t mark;
            char const* cause;
            char const* where;
        };
        for (Said const& said : {Said{0, "std::endl", "started.cpp:9 in "},
                                 Said{1, "std::endl", "started.cpp:11 in main"},
                                 Said{2, "by another program that it started", ""},
                                 Said{3, "std::endl", "started.cpp:15 in main"}}) {
            support::MarkSeen const& write = writes[said.mark];
            EXPECT_EQ(write.cause, said.cause) << said.mark;
            if (*said.where == '\0') {
                EXPECT_EQ(write.where, "") << said.mark;
            } else {
                EXPECT_EQ(write.where.rfind(said.where, 0), 0U) << said.mark << ": " << write.where;
            }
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
        char const* row;  // a line of its output, or nothing
        long long writes; // how many it makes, or -1: not told
    };
    for (Case const& c : {Case{"contend.cpp", nullptr, "", 2000},
                          Case{"loads.cpp", CONSTRUCTS_PATH, "loaded\n", -1},
                          Case{"forks.cpp", nullptr, "50 children ended\n", -1}}) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> arguments = {"--json", "--timeout", "60",
                                              std::string(DATA_DIR) + "/" + c.file};
        if (c.argument != nullptr) {
            arguments.insert(arguments.end(), {"--", c.argument});
        }
        Options options = explainOptions(arguments);
        options.timeLimit = std::chrono::seconds(90);
        auto const outcome = harness::run(EXPLAIN_PATH, "", options);
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_THAT(support::outputOf(outcome.out), HasSubstr(c.row));
        Json const totals = support::lineOf(outcome.out, "end")["totals"];
        if (c.writes >= 0) {
            EXPECT_EQ(totals["writes"].whole(), c.writes);
        }
        EXPECT_EQ(totals["liveAtEnd"].whole(), 0);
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
        Options options = explainOptions(
            {"--json", "--timeout", "30", std::string(DATA_DIR) + "/ticks.cpp", "--", how});
        options.timeLimit = std::chrono::seconds(60);
        return harness::run(EXPLAIN_PATH, "", options);
    };
    auto const outcome = ticking("writes");
    EXPECT_EQ(outcome.err, "");
    ASSERT_EQ(outcome.exitCode, 0);
    int ticks = 0;
    for (Json const& line : readJsonLines(outcome.out)) {
        if (line.find("type") == nullptr || line["type"].text != "row") {
            continue;
        }
        std::string const& row = line["text"].text;
        ticks += row == "tick\n" ? 1 : 0;
        EXPECT_TRUE(row == "tick\n" || row == "start\n" || row == "ticked\n" ||
                    (row.size() > 1 && row.back() == '\n' &&
                     row.find_first_not_of("0123456789") == row.size() - 1))
            << "a row that is no line of the program's: " << row;
    }
    EXPECT_EQ(ticks, 200);
    auto const marks = support::marksOf(outcome.out);
    EXPECT_TRUE(std::any_of(marks.begin(), marks.end(), [](support::MarkSeen const& mark) {
        return mark.event == "write" && mark.size == 5 && mark.cause == "its own write(2)" &&
               mark.where.rfind("ticks.cpp:24 in writes", 0) == 0;
    })) << outcome.out;

    // A handler's allocations, made while its thread reports a write, are counted and marked
    // after it: one for each tick, never waiting for the lock that its own thread holds.
    auto const allocated = ticking("allocates");
    EXPECT_EQ(allocated.err, "");
    ASSERT_EQ(allocated.exitCode, 0);
    // One allocation a tick: 200, and those of a tick or two after the loop's last test.
    Json const totals = support::lineOf(allocated.out, "end")["totals"];
    EXPECT_EQ(totals["mostLive"].whole(), 1);
    EXPECT_EQ(totals["liveAtEnd"].whole(), 0);
    EXPECT_GE(totals["allocations"].whole(), 200);
    EXPECT_LE(totals["allocations"].whole(), 210);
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
