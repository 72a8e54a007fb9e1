// explain --steps at the lessons of a first-year lab, on one small program of them all: each
// step says what the language does at its line, and nothing that it does not.
#include "json_reader.h"
#include "support.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// explain with `args`, given the time that a busy machine takes to step, with `env` added.
harness::Outcome explain(std::vector<std::string> args, std::vector<std::string> env = {})
{
    harness::Options options;
    options.args = std::move(args);
    options.env = std::move(env);
    options.timeLimit = std::chrono::minutes(2);
    return harness::run(EXPLAIN_PATH, "", options);
}

// explain --steps of the fixture `name` in tests/data.
harness::Outcome stepsOf(std::string const& name, std::vector<std::string> env = {})
{
    return explain({"--steps", std::string(DATA_DIR) + "/" + name}, std::move(env));
}

// The steps of explain --json --steps of the fixture `name` in tests/data, with the run's lines.
struct Stepped {
    harness::Outcome outcome;
    std::vector<support::StepSeen> steps;
};
Stepped jsonStepsOf(std::string const& name)
{
    harness::Outcome outcome = explain({"--json", "--steps", std::string(DATA_DIR) + "/" + name});
    std::vector<support::StepSeen> steps = support::stepsOf(outcome.out);
    return {std::move(outcome), std::move(steps)};
}

// The steps of the lab's program, and its whole view, made once for the tests that read them.
struct Lab {
    std::string out;
    std::vector<support::StepShown> steps;
};

Lab const& lab()
{
    static Lab const made = [] {
        harness::Outcome const outcome = stepsOf("lab.cpp");
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.exitCode, 0);
        return Lab{outcome.out, support::stepsIn(outcome.out)};
    }();
    return made;
}

// The steps whose line begins with `line`, in their order.
std::vector<support::StepShown> stepsAt(std::string const& line)
{
    std::vector<support::StepShown> found;
    for (support::StepShown const& step : lab().steps) {
        if (step.line.rfind(line, 0) == 0) {
            found.push_back(step);
        }
    }
    return found;
}

// Every line that the steps of a view say, one to a line.
std::string changesIn(std::string const& out)
{
    std::string all;
    for (support::StepShown const& step : support::stepsIn(out)) {
        for (std::string const& change : step.changes) {
            all += change + "\n";
        }
    }
    return all;
}

// Every line that the lab's steps say, one to a line.
std::string said()
{
    return changesIn(lab().out);
}

class LabSteps : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (!support::steppable()) {
            GTEST_SKIP() << "no native gdb here";
        }
    }
};

// A step of its own where a line makes something that its code does not show, with just what
// it made: a declaration without a value, a block's brace, a pass of a loop.
TEST_F(LabSteps, SayWhatEachLineMade)
{
    struct Case {
        std::string line; // the step's line, from its start
        std::size_t pass; // which of the steps of that line, from 0
        std::vector<std::string> said;
    };
    std::vector<Case> const cases = {
        {"> lab.cpp:38 in main: int count;",
         0,
         {"count is declared, not initialised: its value is indeterminate"}},
        {"> lab.cpp:39 in main: count = 3;", 0, {"count now holds 3"}},
        {"> lab.cpp:43 in main: }", 0, {"inner (2) is gone: its block has ended"}},
        {"> lab.cpp:45 in main: double half;",
         0,
         {"half is declared, not initialised: its value is indeterminate"}},
        {"> lab.cpp:45 in main: double half;",
         1,
         {"half is made anew, not initialised: its value is indeterminate"}},
        {"> lab.cpp:46 in main: half = i / 2.0;", 2, {"half now holds 1.5"}},
        {"> lab.cpp:50 in main: int* p = scores;", 0, {"p points to scores[0] in main (10)"}},
        {"> lab.cpp:51 in main: p = p + 2;", 0, {"p now points to scores[2] in main (8)"}},
        {"> lab.cpp:55 in main: int* heap = new int(5);",
         0,
         {"heap points to an int on the heap (5)"}},
        {"> lab.cpp:56 in main: *heap = 6;", 0, {"*heap: 5 -> 6"}},
        {"> lab.cpp:57 in main: delete heap;",
         0,
         {"heap dangles: what it points to was released, and reading it is undefined "
          "behaviour"}},
        {"> lab.cpp:63 in main: int const* end = scores + 3;",
         0,
         {"end points to one past the last element of scores in main"}},
        {"> lab.cpp:59 in main: greet(\"Bob\");",
         0,
         {"name refers to a temporary std::string (\"Bob\") made for this call"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.line + " #" + std::to_string(c.pass));
        auto const steps = stepsAt(c.line);
        ASSERT_GT(steps.size(), c.pass) << lab().out;
        EXPECT_EQ(steps[c.pass].changes, c.said) << lab().out;
    }
    // The loop's variable is gone with the value that ended the loop.
    EXPECT_THAT(said(), HasSubstr("i (4) is gone: its block has ended\n"));
    // An indeterminate value is never shown, nor the debugger's own words.
    EXPECT_THAT(said(), Not(HasSubstr("half = ")));
    EXPECT_THAT(said(), Not(HasSubstr("rest = ")));
    EXPECT_THAT(said(), Not(HasSubstr("<error")));
    EXPECT_THAT(said(), Not(HasSubstr("__cxx11")));
}

// Each call of a loop's one line returns its own value; each call of a recursion is told
// apart, and a declaration that its call never reached is never said.
TEST_F(LabSteps, TellEachCallApart)
{
    std::vector<std::string> returns;
    for (support::StepShown const& step : lab().steps) {
        for (std::string const& change : step.changes) {
            if (change.rfind("square returns ", 0) == 0 ||
                change.rfind("factorial returns ", 0) == 0) {
                returns.push_back(change);
            }
        }
    }
    EXPECT_THAT(returns,
                ElementsAre("square returns 1", "square returns 4", "square returns 9",
                            "factorial returns 1", "factorial returns 2", "factorial returns 6"));
    // The deepest call returns before its declaration of rest: no rest is said of it.
    auto const base = stepsAt("> lab.cpp:20 in factorial(n=1), 3 deep: }");
    ASSERT_EQ(base.size(), 1U) << lab().out;
    for (std::string const& change : base[0].changes) {
        EXPECT_THAT(change, Not(HasSubstr("rest"))) << lab().out;
    }
    EXPECT_EQ(stepsAt("> lab.cpp:17 in factorial").size(), 2U) << lab().out;
    // What the caller's line does once the call has returned is the caller's step.
    auto const back = stepsAt("> lab.cpp:18 in factorial(n=2), 2 deep: rest = factorial(n - 1);");
    ASSERT_EQ(back.size(), 2U) << lab().out;
    EXPECT_EQ(back[1].changes, std::vector<std::string>{"rest now holds 1"});
    EXPECT_THAT(said(), HasSubstr("values points to scores[0] in main (11): the array is not "
                                  "copied\n"));
}

// A parameter that is a copy says what it copies: the caller's variable, or the value of the
// expression that the call gave it; a range-for's variable by value, the element of each pass.
TEST_F(LabSteps, SayWhatEachCopyIsOf)
{
    for (char const* const copy :
         {"n = 1, a copy of main's i\n", "n = 2, a copy of the value of n - 1\n",
          "count = 3, a copy of main's count\n", "copy = 11, a copy of scores[0] in main\n",
          "copy = 7, a copy of scores[1] in main\n", "copy = 9, a copy of scores[2] in main\n"}) {
        EXPECT_THAT(said(), HasSubstr(copy));
    }
}

// A parameter made by std::move takes what the caller's variable held, and leaves it empty.
TEST_F(LabSteps, SayWhatAMoveTookAndLeft)
{
    auto const outcome = stepsOf("moved.cpp");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_THAT(outcome.out, HasSubstr("\n  > moved.cpp:14 in main: keep(std::move(word));\n"
                                       "      text = \"moved here\", moved from main's word\n"
                                       "      main's word: \"moved here\" -> \"\"\n"));
    EXPECT_THAT(outcome.out, Not(HasSubstr("a copy of the value of std::move")));
}

// An iterator says where it stands: an element by its name, or one past the last element, with
// nothing there to read. The first step is the map's line, not the closing brace where the
// compiler put the cleanup of the list's temporaries, which runs within that line.
TEST_F(LabSteps, SayWhereAnIteratorStands)
{
    Stepped const run = jsonStepsOf("iterators.cpp");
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

// A vector and its iterator say the same built with libstdc++ or with libc++, which has no
// printer for gdb here: the elements, where the iterator stands at each pass, and where it stood
// when the loop that it walked ended, never the value past the last element.
TEST_F(LabSteps, SayWhereAVectorsIteratorStandsWithEitherLibrary)
{
    struct Case {
        char const* library;
        std::vector<std::string> env;
    };
    std::vector<Case> cases = {{"libstdc++", {}}};
    std::string const without = support::withoutLibcxx();
    if (without.empty()) {
        cases.push_back({"libc++", {"CXX=clang++ -stdlib=libc++"}});
    } else {
        std::cout << "left out: libc++ (" << without << ")\n";
    }
    for (Case const& c : cases) {
        SCOPED_TRACE(c.library);
        auto const outcome =
            explain({"--json", "--steps", std::string(DATA_DIR) + "/walks.cpp"}, c.env);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        std::string const all = support::changesOf(support::stepsOf(outcome.out));
        for (char const* const line :
             {"values = std::vector of length 3, capacity 3 = {4, 5, 6}, made\n",
              "it points to values[0] in main (4)\n", "it now points to values[1] in main (5)\n",
              "it now points to values[2] in main (6)\n", "values[2]: 6 -> 12\n",
              "it, which pointed to one past the last element of values in main, is gone: its "
              "block has ended\n",
              "values[1]: 10 -> 50, seen through middle\n"}) {
            EXPECT_THAT(all, HasSubstr(line)) << all;
        }
        EXPECT_THAT(all, Not(HasSubstr("it now points to values[1] in main (10)")));
        EXPECT_THAT(all, Not(HasSubstr("middle: 10 -> 50")));
        EXPECT_THAT(all, Not(HasSubstr("not shown")));
        EXPECT_THAT(all, Not(HasSubstr("it (")));
    }
}

// What a destructor leaves in the memory of a vector or a string is no value of theirs: a call's
// locals are gone with the values they had, and main's end changes none of its variables.
TEST_F(LabSteps, SayNothingOfWhatADestructorLeft)
{
    Stepped const run = jsonStepsOf("destroys.cpp");
    EXPECT_EQ(run.outcome.exitCode, 0) << run.outcome.err;
    std::string const all = support::changesOf(run.steps);
    EXPECT_THAT(all, HasSubstr("total's parts (std::vector of length 2, capacity 2 = {3, 4}) and "
                               "name (\"a name long enough to live on the heap\") are gone: the "
                               "call has returned\n"));
    EXPECT_THAT(all, HasSubstr("values[0]: 7 -> 1, seen through first\n"));
    for (auto const& step : run.steps) {
        for (std::string const& change : step.changes) {
            bool const ofLocal = change.rfind("parts", 0) == 0 || change.rfind("name", 0) == 0 ||
                                 change.rfind("values", 0) == 0 || change.rfind("first", 0) == 0;
            if (ofLocal && change.find(" -> ") != std::string::npos) {
                EXPECT_NE(step.line, 12) << change; // the return, where the destructors run
                EXPECT_NE(step.line, 20) << change; // main's closing brace
            }
            EXPECT_EQ(change.find("dangles"), std::string::npos) << change;
        }
    }
}

// A reference that a range-for binds to each element in turn is bound anew, not changed: the
// element it referred to before keeps its value. An element changed through it is one line, the
// element's, never a second one for the reference.
TEST_F(LabSteps, BindAReferenceAnewAtEachPass)
{
    EXPECT_THAT(said(), HasSubstr("s refers to scores[0] in main (10): no copy\n"));
    EXPECT_THAT(said(), HasSubstr("s now refers to scores[1] in main (6): no copy\n"));
    EXPECT_THAT(said(), HasSubstr("s now refers to scores[2] in main (8): no copy\n"));
    EXPECT_THAT(said(), HasSubstr("scores[1]: 6 -> 7, seen through s\n"));
    EXPECT_THAT(said(), Not(HasSubstr("s: 6 -> 7")));
    EXPECT_THAT(said(), Not(HasSubstr("s: 11 -> 6")));
    EXPECT_THAT(said(), Not(HasSubstr("s: 7 -> 8")));
}

// The C library's flush at exit comes once main has returned: after its last step.
TEST_F(LabSteps, FlushAtExitAfterMainsLastStep)
{
    std::string const& out = lab().out;
    auto const last = out.rfind("\n  > lab.cpp:65 in main: }\n");
    auto const flush = out.find(" bytes, end of the run\n");
    ASSERT_NE(last, std::string::npos) << out;
    ASSERT_NE(flush, std::string::npos) << out;
    EXPECT_LT(last, flush);
}

} // namespace

// A variable that nothing has set is watched until the program first touches it: a store sets
// it, whatever it stores, and a load before any store is said to read what was never set.
TEST_F(LabSteps, TellASetFromAReadOfWhatWasNeverSet)
{
    Stepped const run = jsonStepsOf("unset.cpp");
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
    auto const outcome = stepsOf("owners.cpp");
    EXPECT_EQ(outcome.exitCode, 0);
    std::string const all = changesIn(outcome.out);
    for (char const* const line :
         {"q owns a Widget on the heap ({id = 0})\n",
          "the Widget that q owns: {id = 0} -> {id = 7}\n",
          "s shares a Widget on the heap ({id = 3}) with no other owner\n",
          "t shares a Widget on the heap ({id = 3}) with 2 owners in all\n",
          "the Widget that t shares: {id = 3} -> {id = 4}\n", "q now owns nothing\n"}) {
        EXPECT_THAT(all, HasSubstr(line)) << outcome.out;
    }
    EXPECT_THAT(all, Not(HasSubstr("get() =")));
}

// An object on the heap that a constructor or a destructor of the program's own is called for is
// said as what it is, and a reset that destroys it in a call of its own is said once, by what the
// unique_ptr owns, never as the debugger prints one.
TEST_F(LabSteps, SayWhatAResetUniquePtrOwns)
{
    Stepped const run = jsonStepsOf("resets.cpp");
    EXPECT_EQ(run.outcome.exitCode, 0) << run.outcome.err;
    std::string const all = support::changesOf(run.steps);
    EXPECT_THAT(all, HasSubstr("this points to a Named on the heap, the object of the call\n"));
    EXPECT_EQ(
        support::stepAt(run.steps, "resets.cpp", 17, "main").changes,
        (std::vector<std::string>{"this points to a Named on the heap, the object of the call",
                                  "main's owner now owns nothing"}));
    EXPECT_EQ(support::countOf(all, "owns nothing"), 1U) << all;
    for (char const* const raw : {"get() =", "does not name", "0x"}) {
        EXPECT_THAT(all, Not(HasSubstr(raw)));
    }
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
        auto const outcome = stepsOf("dangles.cpp", {"CXX=" + c.compiler});
        EXPECT_EQ(outcome.exitCode, 0);
        for (std::string const& line : c.said) {
            EXPECT_THAT(outcome.out, HasSubstr("\n      " + line + "\n"));
        }
    }
}

// A run that crashes with bytes in its buffer lost them: its steps stand where the output
// ends, and a note says why, where explain itself used to fail on them.
TEST_F(LabSteps, StandWhereTheOutputEndsWhenARunLosesItsBuffer)
{
    auto const outcome = stepsOf("lost.cpp");
    EXPECT_EQ(outcome.exitCode, 128 + SIGSEGV);
    EXPECT_THAT(outcome.out, HasSubstr("\n(its last steps stand where its output ends: what it had "
                                       "written by then was still in its buffer when it ended, "
                                       "and never reached the output)\n"));
    EXPECT_THAT(outcome.out, HasSubstr("\n  > lost.cpp:10 in main: *nowhere = 1;\n"));
    EXPECT_THAT(outcome.err, Not(HasSubstr("substr")));
}

// Each allocation and release stands under the step of the pass that made it, where without
// steps a loop's three stand as one mark of three.
TEST_F(LabSteps, PutEachAllocationUnderItsPass)
{
    auto const view = [](bool steps) {
        return (steps ? stepsOf("kept.cpp") : explain({std::string(DATA_DIR) + "/kept.cpp"})).out;
    };
    std::string const stepped = view(true);
    auto const count = [&](std::string const& what) { return support::countOf(stepped, what); };
    EXPECT_EQ(count(": 1 allocated, 4 bytes: "), 3U) << stepped;
    EXPECT_EQ(count(": 1 released, 4 bytes: "), 3U) << stepped;
    EXPECT_THAT(view(false), HasSubstr(": 3 allocated, 4 bytes each: "));
    // Each after a step of line 8, the line that allocates, with no other step between.
    EXPECT_THAT(stepped, ::testing::ContainsRegex("> kept.cpp:8 in main: [^\n]*\n(      [^\n]*\n)*"
                                                  "  @ byte 0: 1 allocated, 4 bytes: 3 live"));
}

// A reference and a pointer into a vector's buffer dangle once a push_back released it, and stay
// so, their memory never read as a value again.
TEST_F(LabSteps, SayThatAReferenceIntoAMovedVectorDangles)
{
    auto const outcome = stepsOf("grows.cpp");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_THAT(outcome.out,
                HasSubstr("\n  > grows.cpp:11 in main: v.push_back(20);\n      v: std::vector of "
                          "length 1, capacity 1 = {10} -> std::vector of length 2, capacity 2 = "
                          "{10, 20}\n      first refers to memory that was released, as a "
                          "container's old elements are when it moves them: it dangles, and "
                          "reading it is undefined behaviour\n      p dangles: what it points to "
                          "was released, and reading it is undefined behaviour\n"));
    EXPECT_THAT(outcome.out, Not(::testing::ContainsRegex("\n      first: [^\n]* -> ")));
    EXPECT_THAT(outcome.out, Not(HasSubstr("*p:")));
}

// A variable whose address alone is taken is never read, though code after main's return
// touches its memory; a reference that goes leaves what it referred to.
TEST_F(LabSteps, NeverSayAVariableIsReadOnceItsCallHasReturned)
{
    auto const outcome = stepsOf("lesson.cpp");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_THAT(outcome.out, HasSubstr("total is declared, not initialised: its value is "
                                       "indeterminate\n"));
    EXPECT_THAT(outcome.out, Not(HasSubstr("total is read before")));
    EXPECT_THAT(outcome.out, HasSubstr("\n      v, which referred to values[2] in main (12), is "
                                       "gone: its block has ended\n"));
}

// Only the thread that runs main is stepped: a lambda that other threads run makes no step,
// and a note says that their steps are left out.
TEST_F(LabSteps, StepOnlyTheThreadThatRunsMain)
{
    auto const outcome = stepsOf("threads.cpp");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_THAT(outcome.out, HasSubstr("\n(the steps of its other threads are left out: only "
                                       "those of the thread that runs main are shown)\n"));
    auto const steps = support::stepsIn(outcome.out);
    EXPECT_FALSE(steps.empty()) << outcome.out;
    for (support::StepShown const& step : steps) {
        EXPECT_THAT(step.line, ::testing::StartsWith("> threads.cpp:")) << outcome.out;
        EXPECT_THAT(step.line, HasSubstr(" in main: ")) << outcome.out;
    }
}

// A run under the debugger that cannot write what the first run wrote, or cannot end in time,
// keeps the steps that it can place, and says why.
TEST_F(LabSteps, KeepTheStepsThatTheyCanPlace)
{
    {
        // Addresses differ between the two runs; the bytes between them do not.
        auto const outcome = stepsOf("address.cpp");
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_THAT(outcome.out, HasSubstr("it prints an address, and where a variable lives "
                                           "differs from one run to the next; each step stands "
                                           "at its byte)\n"));
        EXPECT_THAT(outcome.out, HasSubstr("\n  > address.cpp:8 in main: int y = x + 1;\n"
                                           "      y = 6, made\n"));
    }
    {
        // 40,000 steps cannot be made within 3 seconds: those made are kept, and cut there.
        auto const outcome =
            explain({"--steps", "--steps-at-most", "1000000", "--timeout", "3",
                     std::string(DATA_DIR) + "/loops.cpp", "--", "writes", "20000"});
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_THAT(outcome.out,
                    ::testing::ContainsRegex(
                        "\n\\(steps cut after the first [0-9]+: its run under gdb did "
                        "not end within 3 seconds \\(--timeout gives it longer\\)\\)\n"));
        EXPECT_THAT(outcome.out, HasSubstr("\n  > loops.cpp:"));
        EXPECT_THAT(outcome.out, HasSubstr(" bytes, 20000 writes, "));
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
    harness::Outcome const outcome = stepsOf("countdown.cpp");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    std::vector<std::string> counted;
    for (support::StepShown const& step : support::stepsIn(outcome.out)) {
        if (step.line.find(": ++calls;") != std::string::npos) {
            ASSERT_EQ(step.changes.size(), 1U) << step.line;
            counted.push_back(step.changes.front());
        } else if (step.line.find(": }") != std::string::npos) {
            EXPECT_THAT(step.changes, Not(Contains(HasSubstr("calls")))) << step.line;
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
    EXPECT_THAT(outcome.out, HasSubstr("\"function\":\"Greeter::~Greeter\""));
}
