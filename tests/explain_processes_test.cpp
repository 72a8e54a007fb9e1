// Every process of a run told apart: a forked child is the program itself, its writes at its own
// lines and its allocations in the totals; a program that it starts, or replaces itself with, is
// another, whose writes to the output are marked as that program's; and a write is output only
// where its descriptor reaches the output, whichever process makes it.
#include "explaining.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using explaining::explainOptions;

constexpr char const* another = "by another program that it started";
constexpr char const* replacement = "by the program that it replaced itself with";

// A way of the fixture's, and what explain is to show of it.
struct Case {
    char const* way;
    std::vector<bool> others; // for each write, in order: whether another program made it
    long long allocations;    // in all, or -1: not told
    bool started;             // the heading says that it started another program
    bool replaced = false;    // and that its own process replaced itself with one, whose writes
                              // are the others
};

// What explain shows of a run of the fixture, against its plain run.
void seen(Case const& c, harness::Outcome const& plain, harness::Outcome const& outcome)
{
    EXPECT_EQ(outcome.err, "");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out;
    EXPECT_EQ(support::outputOf(outcome.out), plain.out);
    Json const end = support::lineOf(outcome.out, "end");
    EXPECT_EQ(end["exitCode"].whole(), plain.exitCode);

    std::vector<support::MarkSeen> const writes =
        support::ofEvent(support::marksOf(outcome.out), "write");
    std::vector<bool> others;
    others.reserve(writes.size());
    for (support::MarkSeen const& write : writes) {
        others.push_back(write.cause == (c.replaced ? replacement : another));
    }
    EXPECT_EQ(others, c.others) << outcome.out;
    if (explaining::seesStacks()) {
        for (support::MarkSeen const& write : writes) {
            if (write.cause != another && write.cause != replacement &&
                write.cause != "end of the run") {
                EXPECT_EQ(write.where.rfind("processes.cpp:", 0), 0U) << write;
            }
        }
    }
    if (c.allocations >= 0) {
        EXPECT_EQ(end["totals"]["allocations"].whole(), c.allocations);
        EXPECT_EQ(support::ofEvent(support::marksOf(outcome.out), "allocation").size(),
                  static_cast<std::size_t>(c.allocations));
    }
    std::string const leftOut = support::lineOf(outcome.out, "run")["leftOut"].text;
    if (c.started) {
        EXPECT_THAT(leftOut, HasSubstr("it started another program"));
    } else {
        EXPECT_THAT(leftOut, Not(HasSubstr("started another program")));
    }
    if (c.replaced) {
        EXPECT_THAT(leftOut, HasSubstr("it replaced itself with another program"));
    } else {
        EXPECT_THAT(leftOut, Not(HasSubstr("another program by exec")));
    }
}

TEST(Explain, TellsEveryProcessOfARunApart)
{
    SKIP_UNDER_EMULATOR();
    for (Case const& c : {
             Case{"fork", {false, false, false}, 4, false},
             Case{"exit", {false, false, false}, 4, false},
             Case{"echo", {false, true}, -1, false, true},
             Case{"self", {false, true}, -1, false, true},
             Case{"child", {false, true, false}, 0, true},
             Case{"dup", {false}, 0, true},
             Case{"popen", {false}, -1, true},
         }) {
        SCOPED_TRACE(c.way);
        harness::Options plainly;
        plainly.args = {c.way};
        harness::Outcome const plain = harness::run(PROCESSES_PLAIN_PATH, "", plainly);
        ASSERT_EQ(plain.exitCode, 0) << plain.err;

        harness::Options options =
            explainOptions({"--json", std::string(DATA_DIR) + "/processes.cpp", "--", c.way});
        options.timeLimit = std::chrono::seconds(60);
        // Seen by the probe from inside where it can, and by strace where addresses are fixed.
        for (bool const fixed : {false, true}) {
            if (fixed && !explaining::fixedAddressesAllowed()) {
                continue;
            }
            SCOPED_TRACE(fixed ? "under strace" : "as it runs here");
            seen(c, plain,
                 fixed ? explaining::explainWithFixedAddresses(options)
                       : harness::run(EXPLAIN_PATH, "", options));
        }
    }
}

// Stepped, the program's own allocations and releases stand under the steps that counted them,
// and a forked child's, which no step counts, by their bytes: the release after the fork comes
// after the steps that wait for the child and print, not at the end.
TEST(Explain, PlacesAForkedChildsMarksAmongTheSteps)
{
    SKIP_UNDER_EMULATOR();
    if (!support::steppable()) {
        GTEST_SKIP() << "gdb cannot step the programs here";
    }
    harness::Options options = explainOptions(
        {"--json", "--steps", std::string(DATA_DIR) + "/processes.cpp", "--", "fork"});
    options.timeLimit = std::chrono::seconds(120);
    harness::Outcome const outcome = harness::run(EXPLAIN_PATH, "", options);
    EXPECT_EQ(outcome.err, "");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out;
    std::vector<support::MarkSeen> const marks = support::marksOf(outcome.out);
    std::vector<support::StepSeen> const steps = support::stepsOf(outcome.out);
    auto const released = std::find_if(marks.begin(), marks.end(),
                                       [](auto const& mark) { return mark.event == "release"; });
    ASSERT_NE(released, marks.end()) << outcome.out;
    auto const before = static_cast<std::size_t>(released - marks.begin());
    // Every mark of the child's, its allocations and its write, before the parent waits.
    char const* const function = "(anonymous namespace)::forked";
    support::StepSeen const waits = support::stepAt(steps, "processes.cpp", 35, function);
    support::StepSeen const prints = support::stepAt(steps, "processes.cpp", 36, function);
    ASSERT_GT(waits.number, 0) << outcome.out;
    ASSERT_GT(prints.number, 0) << outcome.out;
    EXPECT_EQ(waits.marksBefore, before) << outcome.out;
    EXPECT_EQ(prints.marksBefore, before) << outcome.out;
}

} // namespace

// A forked child still running when its parent ends is given a moment, as a pipeline's reader
// waits for every writer: what it writes then is the output's, and one still running after it is
// stopped and said to be, the program's own end and status untouched.
TEST(Explain, GivesAChildThatOutlivesItsParentAMomentAndSaysWhatItStopped)
{
    SKIP_UNDER_EMULATOR();
    struct Row {
        char const* way;
        char const* output;
        bool stopped;
    };
    for (Row const& row : {Row{"outlives", "parent ends\nchild, later\n", false},
                           Row{"lingers", "parent ends\n", true}}) {
        SCOPED_TRACE(row.way);
        harness::Options options =
            explainOptions({"--json", std::string(DATA_DIR) + "/processes.cpp", "--", row.way});
        options.timeLimit = std::chrono::seconds(60);
        harness::Outcome const outcome = harness::run(EXPLAIN_PATH, "", options);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(support::outputOf(outcome.out), row.output);
        EXPECT_FALSE(outcome.timedOut);
        std::string const leftOut = support::lineOf(outcome.out, "run")["leftOut"].text;
        EXPECT_EQ(leftOut.find("it left 1 program running when it ended, which explain stopped") !=
                      std::string::npos,
                  row.stopped)
            << leftOut;
    }
}
