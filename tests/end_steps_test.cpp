// explain --steps at what the end of a block or a call leaves, and at what a line binds or owns:
// a destructor's leftovers never shown as values, a variable made on its block's last line, what
// dangles at a brace, a smart pointer by what it owned, a structured binding's copy, and a
// vector's iterator with either C++ library.
#include "json_reader.h"
#include "lab_runs.h"
#include "support.h"

#include <algorithm>
#include <iostream>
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
using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

} // namespace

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
        std::vector<std::string> const all = saidBy(support::stepsOf(outcome.out));
        std::string const gone = "it, which pointed to one past the last element of values in "
                                 "main, is gone: its block has ended";
        for (std::string const& line :
             {std::string("values = std::vector of length 3, capacity 3 = {4, 5, 6}, made"),
              std::string("it points to values[0] in main (4)"),
              std::string("it now points to values[1] in main (5)"),
              std::string("it now points to values[2] in main (6)"),
              std::string("values[2]: 6 -> 12"), gone,
              std::string("values[1]: 10 -> 50, seen through middle")}) {
            EXPECT_THAT(all, Contains(line)) << outcome.out;
        }
        for (char const* const unsaid :
             {"it now points to values[1] in main (10)", "middle: 10 -> 50", "not shown", "it ("}) {
            EXPECT_THAT(all, Not(Contains(HasSubstr(unsaid))));
        }
    }
}

// What a destructor leaves in the memory of a vector or a string is no value of theirs: a call's
// locals are gone with the values they had, and main's end changes none of its variables.
TEST_F(LabSteps, SayNothingOfWhatADestructorLeft)
{
    Stepped const run = stepsOf("destroys.cpp");
    EXPECT_EQ(run.outcome.exitCode, 0) << run.outcome.err;
    std::string const all = support::changesOf(run.steps);
    EXPECT_THAT(all,
                HasSubstr("total's n (3), parts (std::vector of length 2, capacity 2 = {3, 4}) and "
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

// What a block's end leaves dangling is said at its brace; a pointer that is gone says what it
// pointed to; a null pointer is nullptr wherever it stands; a value made from one never set says
// so.
TEST_F(LabSteps, SayWhatEndsLeaveAndNullPointersInWords)
{
    Stepped const run = stepsOf("nodes.cpp");
    EXPECT_EQ(run.outcome.exitCode, 0) << run.outcome.err;
    EXPECT_THAT(support::stepAt(run.steps, "nodes.cpp", 17, "main").changes,
                ElementsAre("inner (8) is gone: its block has ended",
                            "p dangles: inner, which it points to, is gone, and using it is "
                            "undefined behaviour"));
    std::string const all = support::changesOf(run.steps);
    for (char const* const line :
         {"head points to a Node on the heap ({value = 1, next = nullptr})\n",
          "next, which pointed to a Node on the heap, is gone: its block has ended\n",
          "head != nullptr is true\n", "head != nullptr is false\n"}) {
        EXPECT_THAT(all, HasSubstr(line)) << all;
    }
    EXPECT_THAT(all, ContainsRegex("\ntotal now holds -?[0-9]+, made from a value never set: "
                                   "another run may give another\n"));
    EXPECT_THAT(all, Not(HasSubstr("0x0")));
}

// A structured binding by value names the parts of a copy that its line makes, never "no copy";
// one by reference refers to the pair's own members.
TEST_F(LabSteps, SayWhatAStructuredBindingCopiesOrRefersTo)
{
    Stepped const run = stepsOf("binds.cpp");
    EXPECT_EQ(run.outcome.exitCode, 0) << run.outcome.err;
    EXPECT_THAT(support::stepAt(run.steps, "binds.cpp", 10, "main").changes,
                ElementsAre("name = \"bob\", a part of the copy of pr that this line made",
                            "age = 4, a part of the copy of pr that this line made"));
    EXPECT_THAT(support::stepAt(run.steps, "binds.cpp", 11, "main").changes,
                Contains("rage refers to pr.second in main (4): no copy"));
    EXPECT_THAT(support::stepAt(run.steps, "binds.cpp", 12, "main").changes,
                ElementsAre("age: 4 -> 5"));
}

// A smart pointer whose block ends is said by what it owned; a recursive call's pointer parameter
// by where it points, as the program would write it; an array changed through a pointer by its
// element.
TEST_F(LabSteps, SayWhatASmartPointerOwnedAndWhereAParameterPoints)
{
    Stepped const run = stepsOf("owned.cpp");
    EXPECT_EQ(run.outcome.exitCode, 0) << run.outcome.err;
    std::string const all = support::changesOf(run.steps);
    for (char const* const line :
         {"shared, which shared an int on the heap (3) with no other owner, is gone: its block has "
          "ended\n",
          "owned, which owned an int on the heap (8), is gone: its block has ended\n"}) {
        EXPECT_THAT(all, HasSubstr(line)) << all;
    }
    EXPECT_THAT(all, Not(HasSubstr("0x")));
    std::vector<std::string> pointed; // arr in each call, from the outermost that is named
    for (auto const& step : run.steps) {
        for (auto const& [name, value] : step.arguments) {
            if (name == "arr" && (pointed.empty() || pointed.back() != value)) {
                pointed.push_back(value);
            }
        }
    }
    EXPECT_THAT(pointed, Contains("&nums[1]"));
    EXPECT_THAT(pointed, Contains("one past the end of nums"));
    // The caller's array changed through the pointer: the element, not the whole array.
    EXPECT_THAT(all, HasSubstr("\nmain's nums[0]: 1 -> 2\n"));
    EXPECT_THAT(all, Not(HasSubstr("main's nums: ")));
}

// A variable declared on its block's last line is made there and gone at the block's brace,
// though no stop comes between the two: its value is read from where it lived.
TEST_F(LabSteps, SayWhatABlocksLastLineMadeAndWhereItEnds)
{
    Stepped const run = stepsOf("lasts.cpp");
    EXPECT_EQ(run.outcome.exitCode, 0) << run.outcome.err;
    std::vector<std::string> squares;
    for (auto const& step : run.steps) {
        for (std::string const& change : step.changes) {
            if (change.rfind("square ", 0) == 0) {
                squares.push_back(std::to_string(step.line) + ": " + change);
            }
        }
    }
    EXPECT_THAT(squares,
                ElementsAre("10: square = 0, made", "11: square (0) is gone: its block has ended",
                            "10: square = 1, made", "11: square (1) is gone: its block has ended"));
    EXPECT_THAT(support::stepAt(run.steps, "lasts.cpp", 13, "main").changes,
                ElementsAre("last = 5, made"));
    EXPECT_THAT(support::stepAt(run.steps, "lasts.cpp", 14, "main").changes,
                ElementsAre("last (5) is gone: its block has ended"));
    EXPECT_THAT(support::stepAt(run.steps, "lasts.cpp", 17, "main").changes,
                ElementsAre("inIf (1) is gone: its block has ended"));
}

// An object on the heap that a constructor or a destructor of the program's own is called for is
// said as what it is, and a reset that destroys it in a call of its own is said once, by what the
// unique_ptr owns, never as the debugger prints one.
TEST_F(LabSteps, SayWhatAResetUniquePtrOwns)
{
    Stepped const run = stepsOf("resets.cpp");
    EXPECT_EQ(run.outcome.exitCode, 0) << run.outcome.err;
    std::string const all = support::changesOf(run.steps);
    EXPECT_THAT(all, HasSubstr("this points to a Named on the heap, the object of the call\n"));
    EXPECT_EQ(
        support::stepAt(run.steps, "resets.cpp", 23, "main").changes,
        (std::vector<std::string>{"this points to a Named on the heap, the object of the call",
                                  "main's owner now owns nothing"}));
    EXPECT_EQ(support::countOf(all, "owns nothing"), 1U) << all;
    for (char const* const raw : {"get() =", "does not name", "0x"}) {
        EXPECT_THAT(all, Not(HasSubstr(raw)));
    }
}

// A destructor that a closing brace runs returns to that brace, a step of its own, where the
// call returns and what it leaves goes, parameters too; main's too, though no line of main's
// follows. A constructor's arguments are the declaration's, and the caller's object it makes is
// named as the caller's; a loop's last pass says the change that ended it.
TEST_F(LabSteps, SayWhereADestructorReturnsAndWhatACallLeaves)
{
    Stepped const run = stepsOf("destructs.cpp");
    ASSERT_EQ(run.outcome.exitCode, 0) << run.outcome.err;
    std::vector<support::StepSeen> const& steps = run.steps;
    EXPECT_THAT(support::stepAt(steps, "destructs.cpp", 24, "main").changes,
                ElementsAre("this points to p in main, the object of the call",
                            "a = 1, a copy of the value of 1", "b = 2, a copy of the value of 2"));
    EXPECT_THAT(support::stepAt(steps, "destructs.cpp", 9, "Point::Point").changes,
                ElementsAre("Point::Point's a (1) and b (2) are gone: the call has returned",
                            "main's p = {x = 1, y = 2}, made"));
    std::vector<std::pair<std::string, long long>> backAt;
    for (auto step = steps.begin(); step + 1 < steps.end(); ++step) {
        if (step->function == "Point::~Point" && (step + 1)->function != step->function) {
            backAt.emplace_back((step + 1)->function, (step + 1)->line);
            EXPECT_THAT(step->changes, Not(Contains(HasSubstr("returns")))) << step->line;
        }
    }
    EXPECT_THAT(backAt, ElementsAre(std::pair<std::string, long long>{"make", 20},
                                    std::pair<std::string, long long>{"main", 30}));
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back().function, "main");
    EXPECT_EQ(steps.back().line, 30);
    EXPECT_THAT(steps.back().changes,
                ElementsAre("main returns 0",
                            "main's p ({x = 1, y = 2}) and r (6) are gone: the call has returned"));
    std::string const all = support::changesOf(steps);
    EXPECT_THAT(all, HasSubstr("make returns 6\nmake's n (3) and q ({x = 3, y = 0}) are gone: the "
                               "call has returned\n"));
    EXPECT_THAT(all, HasSubstr("i: 1 -> 2\ni (2) is gone: its block has ended\n"));
}

// A change through a chain of pointers is said by the expression that reaches it, however deep,
// and so is a pointer of the chain that a `delete` leaves dangling.
TEST_F(LabSteps, SayAChangeAsFarDownAChainOfPointersAsItIs)
{
    Stepped const run = stepsOf("chains.cpp");
    ASSERT_EQ(run.outcome.exitCode, 0) << run.outcome.err;
    struct Case {
        long long line;
        std::vector<std::string> said;
    };
    std::string const dangles = " dangles: what it points to was released, and reading it is "
                                "undefined behaviour";
    std::vector<Case> const cases = {
        {13, {"head->next now points to a Node on the heap ({value = 2, next = nullptr})"}},
        {14, {"head->next->next now points to a Node on the heap ({value = 3, next = nullptr})"}},
        {15, {"head->next->value: 2 -> 20"}},
        {16, {"head->next->next->value: 3 -> 30"}},
        {18, {"head->next->next" + dangles}},
        {19, {"head->next" + dangles}},
        {20, {"head" + dangles}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(support::stepAt(run.steps, "chains.cpp", c.line, "main").changes, c.said);
    }
    EXPECT_THAT(support::changesOf(run.steps), Not(HasSubstr("0x")));
}

// A block's brace is a step before the block ends: its frame still holds the block's variable,
// hiding the outer one of its name, as it was; the next step's frame no longer has it.
TEST_F(LabSteps, ShowABlocksVariablesInTheFrameOfItsBrace)
{
    auto const outcome = explain({"--json", "--steps", std::string(DATA_DIR) + "/stepping.cpp"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    auto const variablesAt = [](Json const& step) {
        std::vector<std::string> found;
        for (Json const& variable : step["frames"].items.front()["variables"].items) {
            found.push_back(variable["name"].text + "=" + variable["value"].text +
                            (variable["hidden"].boolean ? " hidden" : ""));
        }
        return found;
    };
    std::vector<Json> const steps = support::linesOf(outcome.out, "step");
    auto const brace = std::find_if(steps.begin(), steps.end(), [](Json const& step) {
        return step["line"].whole() == 22 && step["source"].text == "}";
    });
    ASSERT_NE(brace, steps.end()) << outcome.out;
    ASSERT_NE(brace + 1, steps.end());
    EXPECT_THAT(variablesAt(*brace), ElementsAre("i=2", "i=10 hidden"));
    EXPECT_THAT(variablesAt(*(brace + 1)), ElementsAre("i=10"));
}

// A condition that calls a function once is read with the value that the call returned, at the
// step that goes on with the line after the call; one that calls more is not read.
TEST_F(LabSteps, ReadAConditionWithTheValueOfItsCall)
{
    Stepped const run = stepsOf("conditions.cpp");
    ASSERT_EQ(run.outcome.exitCode, 0) << run.outcome.err;
    std::vector<std::string> conditions;
    for (std::string const& change : saidBy(run.steps)) {
        if (change.find(" is true") != std::string::npos ||
            change.find(" is false") != std::string::npos) {
            conditions.push_back(change);
        }
    }
    EXPECT_THAT(conditions,
                ElementsAre("isEven(x) is false", "twice(x) < 20 is true", "twice(x) < 20 is true",
                            "twice(x) < 20 is true", "twice(x) < 20 is false",
                            "twice(x) + x > 30 && x > 2 is true"));
}

// A constructor that std::make_unique or emplace_back calls has its parameters named by the
// arguments that the program's line gave, and what the line does once the library's code has
// returned, as the unique_ptr that takes the object, is that line's step again.
TEST_F(LabSteps, SayWhatALibrarysCallPassedOnAndWhereItReturned)
{
    Stepped const run = stepsOf("forwards.cpp");
    ASSERT_EQ(run.outcome.exitCode, 18) << run.outcome.err; // what main returns
    std::vector<support::StepSeen> const atUnique = support::stepsAt(run.steps, 14, "main");
    ASSERT_EQ(atUnique.size(), 2U) << run.outcome.out;
    EXPECT_THAT(
        atUnique[0].changes,
        ElementsAre("this points to a Widget on the heap, the object of the call",
                    "given = 7, a copy of main's base, which std::make_unique passed on",
                    "more = 1, a copy of the value of 1, which std::make_unique passed on"));
    EXPECT_THAT(atUnique[1].changes, ElementsAre("w owns a Widget on the heap ({id = 8})"));
    std::vector<support::StepSeen> const atEmplace = support::stepsAt(run.steps, 16, "main");
    ASSERT_EQ(atEmplace.size(), 2U) << run.outcome.out;
    EXPECT_THAT(
        atEmplace[0].changes,
        Contains("given = 8, a copy of the value of base + 1, which emplace_back passed on"));
}

// Where library code runs a destructor of the program's at main's brace, main is back at that
// brace before it returns, and the vector's buffer that its destructor released changes none of
// main's values; a loop's pointer says the change that ended the loop before it is gone.
TEST_F(LabSteps, SayMainsEndAfterTheDestructorsThatLibraryCodeRuns)
{
    Stepped const run = stepsOf("released.cpp");
    ASSERT_EQ(run.outcome.exitCode, 0) << run.outcome.err;
    ASSERT_GE(run.steps.size(), 2U);
    auto const& last = run.steps.back();
    EXPECT_EQ(std::make_tuple(last.function, last.line, last.source),
              std::make_tuple(std::string("main"), 32LL, std::string("}")));
    ASSERT_FALSE(last.changes.empty());
    EXPECT_EQ(last.changes.front(), "main returns 0");
    EXPECT_EQ(run.steps.end()[-2].function, "Counter::~Counter");
    for (auto const& step : run.steps) {
        for (std::string const& change : step.changes) {
            if (step.line == 32) {
                EXPECT_EQ(change.find(" -> "), std::string::npos) << change;
            }
        }
    }
    EXPECT_THAT(support::changesOf(run.steps),
                HasSubstr("p is now nullptr\np (nullptr) is gone: its block has ended\n"));
}

// An object given by value is its caller's to end: the call's return leaves it, its destructor
// is named by the parameter that it was, and it is gone once the statement that called ends. A
// temporary that a reference keeps alive is said to, and its destructor named by it.
TEST_F(LabSteps, SayWhereTheCopyThatACallWasGivenEnds)
{
    Stepped const run = stepsOf("bycopy.cpp");
    ASSERT_EQ(run.outcome.exitCode, 0) << run.outcome.err;
    std::string const all = support::changesOf(run.steps);
    EXPECT_THAT(all, HasSubstr("area returns 14\nthis points to area's b, the object that the "
                               "call was given, the object of the call\n"));
    EXPECT_THAT(all, HasSubstr("area's b ({w = 14}), the object that the call was given, is gone: "
                               "its statement has ended\n"));
    EXPECT_THAT(all, Not(HasSubstr("area's b ({w = 14}) is gone")));
    EXPECT_THAT(all, HasSubstr("kept refers to a temporary Box ({w = 5}), which lives as long as "
                               "kept does\n"));
    EXPECT_THAT(all, HasSubstr("this points to the temporary Box that kept refers to, the object "
                               "of the call\n"));
}

// A temporary that the program's line made is said so where its destructor runs, and one that
// library code made for a constructor's reference is said so, never to be no copy.
TEST_F(LabSteps, SayWhichTemporaryAConstructorOrADestructorHas)
{
    Stepped const run = stepsOf("temporaries.cpp");
    ASSERT_EQ(run.outcome.exitCode, 0) << run.outcome.err;
    std::string const all = support::changesOf(run.steps);
    EXPECT_THAT(all, HasSubstr("this points to a temporary Point that main's line made, which ends "
                               "with its statement, the object of the call\n"));
    EXPECT_THAT(all, HasSubstr("n refers to a temporary std::string (\"Ann\") that library code "
                               "made for this call\n"));
    EXPECT_THAT(all, Not(HasSubstr("n refers to \"Ann\": no copy")));
}
