// explain --steps at the lessons of a first-year lab, on one small program of them all: each
// step says what the language does at its line, and nothing that it does not.
#include "json_reader.h"
#include "lab_runs.h"
#include "support.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using lab::LabSteps;
using lab::saidBy;
using lab::Stepped;
using lab::stepsOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The lab's program stepped once for the tests that read it.
Stepped const& lab()
{
    static Stepped const made = [] {
        Stepped run = stepsOf("lab.cpp");
        EXPECT_EQ(run.outcome.err, "");
        EXPECT_EQ(run.outcome.exitCode, 0);
        return run;
    }();
    return made;
}

// The lab's steps at `line` in main whose source is `source`, in their order.
std::vector<support::StepSeen> stepsAt(long long line, std::string const& source)
{
    std::vector<support::StepSeen> found;
    for (support::StepSeen const& step : support::stepsAt(lab().steps, line, "main")) {
        if (step.source == source) {
            found.push_back(step);
        }
    }
    return found;
}

// The lab's steps at `line` of the call of factorial `depth` deep, which was given `n`.
std::vector<support::StepSeen> factorialAt(long long line, long long depth, std::string const& n)
{
    std::vector<support::StepSeen> found;
    for (support::StepSeen const& step : lab().steps) {
        if (step.line == line && step.depth == depth &&
            step.arguments == std::vector<std::pair<std::string, std::string>>{{"n", n}}) {
            found.push_back(step);
        }
    }
    return found;
}

// Every line that the lab's steps say.
std::vector<std::string> said()
{
    return saidBy(lab().steps);
}

// A step of its own where a line makes something that its code does not show, with just what
// it made: a declaration without a value, a block's brace, a pass of a loop.
TEST_F(LabSteps, SayWhatEachLineMade)
{
    struct Case {
        long long line; // the step's line, in main
        std::string source;
        std::size_t pass; // which of the steps of that line, from 0
        std::vector<std::string> said;
    };
    std::vector<Case> const cases = {
        {38, "int count;", 0, {"count is declared, not initialised: its value is indeterminate"}},
        {39, "count = 3;", 0, {"count now holds 3"}},
        {43, "}", 0, {"inner (2) is gone: its block has ended"}},
        {45, "double half;", 0, {"half is declared, not initialised: its value is indeterminate"}},
        {45, "double half;", 1, {"half is made anew, not initialised: its value is indeterminate"}},
        {46, "half = i / 2.0;", 2, {"half now holds 1.5"}},
        {50, "int* p = scores;", 0, {"p points to scores[0] in main (10)"}},
        {51, "p = p + 2;", 0, {"p now points to scores[2] in main (8)"}},
        {55, "int* heap = new int(5);", 0, {"heap points to an int on the heap (5)"}},
        {56, "*heap = 6;", 0, {"*heap: 5 -> 6"}},
        {57,
         "delete heap;",
         0,
         {"heap dangles: what it points to was released, and reading it is undefined "
          "behaviour"}},
        {63,
         "int const* end = scores + 3;",
         0,
         {"end points to one past the last element of scores in main"}},
        {59,
         "greet(\"Bob\");",
         0,
         {"name refers to a temporary std::string (\"Bob\") made for this call"}},
        {59,
         "greet(\"Bob\");",
         1,
         {"the temporary std::string (\"Bob\"), made for the call, is gone: its statement has "
          "ended"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + ": " + c.source + " #" + std::to_string(c.pass));
        auto const steps = stepsAt(c.line, c.source);
        ASSERT_GT(steps.size(), c.pass) << lab().outcome.out;
        EXPECT_EQ(steps[c.pass].changes, c.said) << lab().outcome.out;
    }
    // The loop's variable is gone with the value that ended the loop.
    EXPECT_THAT(said(), Contains("i (4) is gone: its block has ended"));
    // An indeterminate value is never shown, nor the debugger's own words.
    for (char const* const unsaid : {"half = ", "rest = ", "<error", "__cxx11"}) {
        EXPECT_THAT(said(), Not(Contains(HasSubstr(unsaid))));
    }
}

// Each call of a loop's one line returns its own value; each call of a recursion is told
// apart, and a declaration that its call never reached is never said.
TEST_F(LabSteps, TellEachCallApart)
{
    std::vector<std::string> returns;
    for (std::string const& change : said()) {
        if (change.rfind("square returns ", 0) == 0 || change.rfind("factorial returns ", 0) == 0) {
            returns.push_back(change);
        }
    }
    EXPECT_THAT(returns,
                ElementsAre("square returns 1", "square returns 4", "square returns 9",
                            "factorial returns 1", "factorial returns 2", "factorial returns 6"));
    // The deepest call returns before its declaration of rest: no rest is said of it.
    auto const base = factorialAt(20, 3, "1");
    ASSERT_EQ(base.size(), 1U) << lab().outcome.out;
    EXPECT_EQ(base[0].source, "}");
    for (std::string const& change : base[0].changes) {
        EXPECT_THAT(change, Not(HasSubstr("rest"))) << lab().outcome.out;
    }
    EXPECT_EQ(std::count_if(lab().steps.begin(), lab().steps.end(),
                            [](support::StepSeen const& step) { return step.line == 17; }),
              2)
        << lab().outcome.out;
    // The first call is told apart from its first step, before it calls itself.
    EXPECT_EQ(factorialAt(14, 1, "3").size(), 1U) << lab().outcome.out;
    // What the caller's line does once the call has returned is the caller's step.
    auto const back = factorialAt(18, 2, "2");
    ASSERT_EQ(back.size(), 2U) << lab().outcome.out;
    EXPECT_EQ(back[1].source, "rest = factorial(n - 1);");
    EXPECT_EQ(back[1].changes, std::vector<std::string>{"rest now holds 1"});
    EXPECT_THAT(said(),
                Contains("values points to scores[0] in main (11): the array is not copied"));
}

// A parameter that is a copy says what it copies: the caller's variable, or the value of the
// expression that the call gave it; a range-for's variable by value, the element of each pass.
TEST_F(LabSteps, SayWhatEachCopyIsOf)
{
    for (char const* const copy :
         {"n = 1, a copy of main's i", "n = 2, a copy of the value of n - 1",
          "count = 3, a copy of main's count", "copy = 11, a copy of scores[0] in main",
          "copy = 7, a copy of scores[1] in main", "copy = 9, a copy of scores[2] in main"}) {
        EXPECT_THAT(said(), Contains(copy));
    }
}

// A parameter made by std::move takes what the caller's variable held, and leaves it empty.
TEST_F(LabSteps, SayWhatAMoveTookAndLeft)
{
    Stepped const run = stepsOf("moved.cpp");
    EXPECT_EQ(run.outcome.exitCode, 0);
    EXPECT_THAT(
        support::stepAt(run.steps, "moved.cpp", 14, "main", "keep(std::move(word));").changes,
        ElementsAre("text = \"moved here\", moved from main's word",
                    "main's word: \"moved here\" -> \"\""))
        << run.outcome.out;
    EXPECT_THAT(saidBy(run.steps), Not(Contains(HasSubstr("a copy of the value of std::move"))));
}

// An iterator says where it stands: an element by its name, or one past the last element, with
// nothing there to read. The first step is the map's line, not the closing brace where the
// compiler put the cleanup of the list's temporaries, which runs within that line.
TEST_F(LabSteps, SayWhereAnIteratorStands)
{
    Stepped const run = stepsOf("iterators.cpp");
    harness::Outcome const& outcome = run.outcome;
    std::vector<support::StepSeen> const& steps = run.steps;
    EXPECT_EQ(outcome.exitCode, 0);
    ASSERT_FALSE(steps.empty()) << outcome.out;
    EXPECT_EQ(std::filesystem::path(steps.front().file).filename(), "iterators.cpp");
    EXPECT_EQ(steps.front().line, 14);
    EXPECT_EQ(steps.front().function, "main");
    EXPECT_EQ(std::count_if(steps.begin(), steps.end(),
                            [](support::StepSeen const& step) {
                                return step.folded.empty() && step.line == 33 &&
                                       step.function == "main" && step.source.rfind('}', 0) == 0;
                            }),
              1);
    std::string const all = support::changesOf(steps);
    for (char const* const line :
         {"entry now stands at the end of m in main: one past the last element, with nothing "
          "there to read\n",
          "it points to v[0] in main (1)\n", "it now points to v[1] in main (2)\n",
          "it now points to one past the last element of v in main\n",
          "node stands at the element [0] of numbers in main (1)\n",
          "node now stands at the element [1] of numbers in main (2)\n",
          "node now stands at the end of numbers in main: one past the last element, with "
          "nothing there to read\n",
          "front stands at the element [0] of queue in main (4)\n",
          "front now stands at the element [1] of queue in main (5)\n",
          "found stands at {first = \"Ann\", second = 30} in ages in main\n",
          "found now stands at the end of an unordered container: one past the last element, "
          "with nothing there to read\n"}) {
        EXPECT_THAT(all, HasSubstr(line)) << outcome.out;
    }
    EXPECT_THAT(all, Not(HasSubstr("m = ,")));
}

// A reference that a range-for binds to each element in turn is bound anew, not changed: the
// element it referred to before keeps its value. An element changed through it is one line, the
// element's, never a second one for the reference.
TEST_F(LabSteps, BindAReferenceAnewAtEachPass)
{
    for (char const* const line :
         {"s refers to scores[0] in main (10): no copy",
          "s now refers to scores[1] in main (6): no copy",
          "s now refers to scores[2] in main (8): no copy", "scores[1]: 6 -> 7, seen through s"}) {
        EXPECT_THAT(said(), Contains(line));
    }
    for (char const* const unsaid : {"s: 6 -> 7", "s: 11 -> 6", "s: 7 -> 8"}) {
        EXPECT_THAT(said(), Not(Contains(HasSubstr(unsaid))));
    }
}

// The C library's flush at exit comes once main has returned: after its last step.
TEST_F(LabSteps, FlushAtExitAfterMainsLastStep)
{
    std::vector<Json> const lines = readJsonLines(lab().outcome.out);
    auto const typed = [](Json const& line, char const* type) {
        return line.find("type") != nullptr && line["type"].text == type;
    };
    auto const last = std::find_if(lines.rbegin(), lines.rend(),
                                   [&](Json const& line) { return typed(line, "step"); });
    auto const flush = std::find_if(lines.begin(), lines.end(), [&](Json const& line) {
        return typed(line, "mark") && line["reason"]["cause"].text == "end of the run";
    });
    ASSERT_NE(last, lines.rend()) << lab().outcome.out;
    ASSERT_NE(flush, lines.end()) << lab().outcome.out;
    EXPECT_EQ((*last)["line"].whole(), 65);
    EXPECT_EQ((*last)["function"].text, "main");
    EXPECT_EQ((*last)["source"].text, "}");
    EXPECT_EQ((*flush)["event"].text, "write");
    std::ptrdiff_t const lastAt = lines.rend() - last - 1;
    EXPECT_LT(lastAt, flush - lines.begin()) << "the flush at exit comes after the last step";
}

} // namespace
