// explain --steps at what a learner's run does with its memory and its end: a value never set,
// what a smart pointer owns, what dangles, each allocation under its pass, a run that crashes or
// cannot end in time, other threads, and an object that references see.
#include "json_reader.h"
#include "lab_runs.h"
#include "support.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using lab::explain;
using lab::LabSteps;
using lab::saidBy;
using lab::Stepped;
using lab::stepsOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

} // namespace

// A variable that nothing has set is watched until the program first touches it: a store sets
// it, whatever it stores, and a load before any store is said to read what was never set.
TEST_F(LabSteps, TellASetFromAReadOfWhatWasNeverSet)
{
    Stepped const run = stepsOf("unset.cpp");
    harness::Outcome const& outcome = run.outcome;
    std::vector<support::StepSeen> const& steps = run.steps;
    EXPECT_EQ(outcome.exitCode, 0);
    auto const at = [&](long long line, std::string const& source) {
        support::StepSeen const step = support::stepAt(steps, "unset.cpp", line, "main", source);
        return step.line == 0 ? std::vector<std::string>{"(no step at " + source + ")"}
                              : step.changes;
    };
    EXPECT_EQ(at(9, "count = 0;"), std::vector<std::string>{"count now holds 0"}) << outcome.out;
    EXPECT_THAT(at(10, "int copy = total;"),
                ::testing::Contains("total is read before it was ever set: its value is "
                                    "indeterminate, and reading it is undefined behaviour"))
        << outcome.out;
    EXPECT_EQ(at(11, "total = 0;"), std::vector<std::string>{"total now holds 0"}) << outcome.out;
    EXPECT_EQ(at(13, "pair[0] = 4;"), std::vector<std::string>{"pair[0] now holds 4"})
        << outcome.out;
    EXPECT_EQ(at(14, "pair[1] = 5;"), std::vector<std::string>{"pair[1] now holds 5"})
        << outcome.out;
    EXPECT_THAT(support::changesOf(steps), Not(HasSubstr("count is read before")));
}

// A smart pointer says what it owns, or shares and with how many, and what changes there.
TEST_F(LabSteps, SayWhatASmartPointerOwns)
{
    Stepped const run = stepsOf("owners.cpp");
    EXPECT_EQ(run.outcome.exitCode, 0);
    std::vector<std::string> const all = saidBy(run.steps);
    for (char const* const line :
         {"q owns a Widget on the heap ({id = 0})", "the Widget that q owns: {id = 0} -> {id = 7}",
          "s shares a Widget on the heap ({id = 3}) with no other owner",
          "t shares a Widget on the heap ({id = 3}) with 2 owners in all",
          "the Widget that t shares: {id = 3} -> {id = 4}", "q now owns nothing"}) {
        EXPECT_THAT(all, Contains(line)) << run.outcome.out;
    }
    EXPECT_THAT(all, Not(Contains(HasSubstr("get() ="))));
}

// A call that returns a reference or a pointer to its own local is said to: GCC makes it null,
// Clang leaves it to the memory that went with the call.
TEST_F(LabSteps, SayThatAReturnedReferenceToALocalDangles)
{
    struct Case {
        std::string compiler;
        std::vector<std::string> said;
    };
    std::vector<Case> const cases = {
        {"g++",
         {"biggest returns a reference to nothing (address 0): using it is undefined behaviour",
          "where returns nullptr"}},
        {"clang++",
         {"biggest returns a reference to memory of its own call, which is gone with it: it "
          "dangles, and using it is undefined behaviour",
          "where returns a pointer to memory of its own call, which is gone with it: it "
          "dangles, and using it is undefined behaviour"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.compiler);
        if (harness::onPath(c.compiler).empty()) {
            continue; // a compiler that this machine lacks
        }
        Stepped const run = stepsOf("dangles.cpp", {"CXX=" + c.compiler});
        EXPECT_EQ(run.outcome.exitCode, 0);
        for (std::string const& line : c.said) {
            EXPECT_THAT(saidBy(run.steps), Contains(line)) << run.outcome.out;
        }
    }
}

// A run that crashes with bytes in its buffer lost them: its steps stand where the output
// ends, and a note says why, where explain itself used to fail on them.
TEST_F(LabSteps, StandWhereTheOutputEndsWhenARunLosesItsBuffer)
{
    Stepped const run = stepsOf("lost.cpp");
    EXPECT_EQ(run.outcome.exitCode, 128 + SIGSEGV);
    EXPECT_THAT(run.notes, Contains("its last steps stand where its output ends: what it had "
                                    "written by then was still in its buffer when it ended, and "
                                    "never reached the output"));
    EXPECT_EQ(support::stepAt(run.steps, "lost.cpp", 10, "main").source, "*nowhere = 1;")
        << run.outcome.out;
    EXPECT_THAT(run.outcome.err, Not(HasSubstr("substr")));
}

// Each allocation and release stands under the step of the pass that made it, where without
// steps a loop's three stand as one mark of three.
TEST_F(LabSteps, PutEachAllocationUnderItsPass)
{
    // The blocks of each mark, of 4 bytes each, and the line of the step just before it.
    struct Blocks {
        std::string event;
        long long count;
        long long live;
        long long afterLine; // 0 where no step came before it
        bool operator==(Blocks const& other) const
        {
            return std::tie(event, count, live, afterLine) ==
                   std::tie(other.event, other.count, other.live, other.afterLine);
        }
    };
    auto const blocks = [](std::string const& json) {
        std::vector<Blocks> found;
        long long line = 0;
        for (Json const& entry : readJsonLines(json)) {
            std::string const type = entry.find("type") != nullptr ? entry["type"].text : "";
            if (type == "step") {
                line = entry["line"].whole();
            } else if (type == "mark" && entry["event"].text != "write") {
                EXPECT_EQ(entry["size"].whole(), 4) << entry["said"].text;
                found.push_back(
                    {entry["event"].text, entry["count"].whole(), entry["live"].whole(), line});
            }
        }
        return found;
    };
    Stepped const stepped = stepsOf("kept.cpp");
    // Each allocation after a step of line 8, the line that allocates, with no other step
    // between; each release after one of line 11.
    EXPECT_EQ(blocks(stepped.outcome.out), (std::vector<Blocks>{{"allocation", 1, 1, 8},
                                                                {"allocation", 1, 2, 8},
                                                                {"allocation", 1, 3, 8},
                                                                {"release", 1, 2, 11},
                                                                {"release", 1, 1, 11},
                                                                {"release", 1, 0, 11}}))
        << stepped.outcome.out;
    std::string const plain = explain({"--json", std::string(DATA_DIR) + "/kept.cpp"}).out;
    EXPECT_EQ(blocks(plain), (std::vector<Blocks>{{"allocation", 3, 3, 0}, {"release", 3, 0, 0}}))
        << plain;
}

// A reference and a pointer into a vector's buffer dangle once a push_back released it, and stay
// so, their memory never read as a value again.
TEST_F(LabSteps, SayThatAReferenceIntoAMovedVectorDangles)
{
    Stepped const run = stepsOf("grows.cpp");
    EXPECT_EQ(run.outcome.exitCode, 0);
    EXPECT_THAT(support::stepAt(run.steps, "grows.cpp", 11, "main", "v.push_back(20);").changes,
                ElementsAre("v: std::vector of length 1, capacity 1 = {10} -> std::vector of "
                            "length 2, capacity 2 = {10, 20}",
                            "first refers to memory that was released, as a container's old "
                            "elements are when it moves them: it dangles, and reading it is "
                            "undefined behaviour",
                            "p dangles: what it points to was released, and reading it is "
                            "undefined behaviour"))
        << run.outcome.out;
    for (std::string const& change : saidBy(run.steps)) {
        EXPECT_FALSE(change.rfind("first: ", 0) == 0 && change.find(" -> ") != std::string::npos)
            << change;
        EXPECT_EQ(change.find("*p:"), std::string::npos) << change;
    }
}

// A variable whose address alone is taken is never read, though code after main's return
// touches its memory; a reference that goes leaves what it referred to.
TEST_F(LabSteps, NeverSayAVariableIsReadOnceItsCallHasReturned)
{
    Stepped const run = stepsOf("lesson.cpp");
    EXPECT_EQ(run.outcome.exitCode, 0);
    std::vector<std::string> const all = saidBy(run.steps);
    EXPECT_THAT(all, Contains("total is declared, not initialised: its value is indeterminate"));
    EXPECT_THAT(all, Not(Contains(HasSubstr("total is read before"))));
    EXPECT_THAT(
        all, Contains("v, which referred to values[2] in main (12), is gone: its block has ended"));
}

// Only the thread that runs main is stepped: a lambda that other threads run makes no step,
// and a note says that their steps are left out.
TEST_F(LabSteps, StepOnlyTheThreadThatRunsMain)
{
    Stepped const run = stepsOf("threads.cpp");
    EXPECT_EQ(run.outcome.exitCode, 0);
    EXPECT_THAT(run.notes, Contains("the steps of its other threads are left out: only those of "
                                    "the thread that runs main are shown"));
    EXPECT_FALSE(run.steps.empty()) << run.outcome.out;
    for (support::StepSeen const& step : run.steps) {
        EXPECT_EQ(std::filesystem::path(step.file).filename(), "threads.cpp") << step.line;
        EXPECT_EQ(step.function, "main") << step.line;
    }
}

// A run under the debugger that cannot write what the first run wrote, or cannot end in time,
// keeps the steps that it can place, and says why.
TEST_F(LabSteps, KeepTheStepsThatTheyCanPlace)
{
    {
        // Addresses differ between the two runs; the bytes between them do not.
        Stepped const run = stepsOf("address.cpp");
        EXPECT_EQ(run.outcome.exitCode, 0);
        EXPECT_THAT(run.notes,
                    Contains("its run under gdb wrote other bytes than its first run, as many of "
                             "them: it prints an address, and where a variable lives differs from "
                             "one run to the next; each step stands at its byte"));
        EXPECT_EQ(support::stepAt(run.steps, "address.cpp", 8, "main", "int y = x + 1;").changes,
                  std::vector<std::string>{"y = 6, made"})
            << run.outcome.out;
    }
    {
        // 40,000 steps cannot be made within 3 seconds: those made are kept, and cut there.
        auto const outcome =
            explain({"--json", "--steps", "--steps-at-most", "1000000", "--timeout", "3",
                     std::string(DATA_DIR) + "/loops.cpp", "--", "writes", "20000"});
        EXPECT_EQ(outcome.exitCode, 0);
        std::vector<support::StepSeen> const steps = support::stepsOf(outcome.out);
        ASSERT_FALSE(steps.empty()) << outcome.out.substr(0, 2000);
        EXPECT_EQ(std::filesystem::path(steps.front().file).filename(), "loops.cpp");
        EXPECT_THAT(support::lineOf(outcome.out, "run")["notes"].items,
                    Contains(::testing::Field(
                        &Json::text, "steps cut after the first " +
                                         std::to_string(support::stepsCounted(steps)) +
                                         ": its run under gdb did not end within 3 seconds "
                                         "(--timeout gives it longer)")));
        EXPECT_EQ(support::lineOf(outcome.out, "end")["totals"]["writes"].whole(), 20000);
    }
}

// One object changed through a reference in each of four calls is one line, main's variable's,
// with the references that see it; and a call that changed nothing itself, as each `}` on the
// way back, says no change of it.
TEST(StepReferences, SayAnObjectOnceWhicheverReferencesSeeIt)
{
    if (!support::steppable()) {
        GTEST_SKIP() << "gdb cannot step the programs here";
    }
    Stepped const run = stepsOf("countdown.cpp");
    ASSERT_EQ(run.outcome.exitCode, 0) << run.outcome.err;
    std::vector<std::string> counted;
    for (support::StepSeen const& step : run.steps) {
        if (step.source == "++calls;") {
            ASSERT_EQ(step.changes.size(), 1U) << step.line;
            counted.push_back(step.changes.front());
        } else if (step.source == "}") {
            EXPECT_THAT(step.changes, Not(Contains(HasSubstr("calls:")))) << step.line;
        }
    }
    EXPECT_THAT(counted, ElementsAre("main's calls: 0 -> 1, seen through calls",
                                     "main's calls: 1 -> 2, seen through 2 references",
                                     "main's calls: 2 -> 3, seen through 3 references",
                                     "main's calls: 3 -> 4, seen through 4 references"));
}

// The globals' constructors before main are steps at their lines, in the start-up, and their
// destructors after main; the allocation that a global makes is at its line too.
TEST(StepStartUp, ShowTheGlobalsMadeBeforeMainAndGoneAfterIt)
{
    if (!support::steppable()) {
        GTEST_SKIP() << "gdb cannot step the programs here";
    }
    harness::Outcome const outcome =
        explain({"--steps", "--json", std::string(DATA_DIR) + "/startup.cpp"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    std::vector<std::string> order; // each step's function, where it changes
    std::vector<std::string> startUp;
    std::string allocatedAt;
    for (Json const& line : readJsonLines(outcome.out)) {
        std::string const type = line.find("type") != nullptr ? line["type"].text : "";
        if (type == "mark" && line["event"].text == "allocation") {
            allocatedAt = line["reason"]["where"].text;
        }
        if (type != "step") {
            continue;
        }
        std::string const function = line["function"].text;
        std::string const where =
            function == "main" || function.rfind("the start-up", 0) == 0 ? function : "";
        if (!where.empty() && (order.empty() || order.back() != where)) {
            order.push_back(where);
        }
        if (function.rfind("the start-up", 0) == 0 &&
            (startUp.empty() || startUp.back() != line["source"].text)) {
            startUp.push_back(line["source"].text);
        }
    }
    EXPECT_THAT(order, ElementsAre("the start-up, before main", "main"));
    EXPECT_THAT(startUp, ElementsAre("std::vector<int> numbers = {1, 2, 3};",
                                     "int doubled = twice(21);", "Greeter first(1);"));
    EXPECT_THAT(allocatedAt, HasSubstr("startup.cpp:22 in the start-up, before main"));
    // The destructor of the global runs after main has returned, and is a step of its own.
    std::vector<support::StepSeen> const steps = support::stepsOf(outcome.out);
    auto const last = std::find_if(steps.rbegin(), steps.rend(), [](support::StepSeen const& step) {
        return step.function == "main";
    });
    EXPECT_NE(std::find_if(steps.rbegin(), last,
                           [](support::StepSeen const& step) {
                               return step.function == "Greeter::~Greeter";
                           }),
              last)
        << outcome.out;
}
