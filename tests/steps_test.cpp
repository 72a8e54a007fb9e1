// explain --steps: each step of a program's own source between the rows of its output, with what
// it made, changed or hides, as a debugger reads them from a run of its own: the lesson of each
// of the four, what each call returns, and the words for each kind of variable in a program of
// one's own.
#include "stepped_runs.h"
#include "support.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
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
using ::testing::Not;

// The marks and the folds of marks of a run of explain --json, in order.
struct Marked {
    std::vector<support::MarkSeen> marks;
    std::vector<support::FoldSeen> folds;
};
Marked markedIn(std::string const& json)
{
    return {support::marksOf(json), support::foldsOf(json)};
}

// The step that mark or fold `mark` (of those of the run, from 0) follows with no other step
// between, or the end of `steps` where it comes before them all.
std::vector<support::StepSeen>::const_iterator
stepBefore(std::vector<support::StepSeen> const& steps, std::size_t mark)
{
    auto const after = std::find_if(steps.begin(), steps.end(),
                                    [&](auto const& step) { return step.marksBefore > mark; });
    return after == steps.begin() ? steps.end() : after - 1;
}

// Each program's lesson, in its steps, as tests/data/NAME.steps holds them: which x a line sees
// and the static one that keeps its value, the copy and the reference, the three functions that
// one template made, show's copy of its own; and the marks the same as without steps.
TEST(Steps, SayTheLessonOfEachProgram)
{
    if (!harness::emulated() && harness::onPath("gdb").empty()) {
        GTEST_SKIP() << "gdb is not on the PATH (Debian package gdb)";
    }
    std::string const unprinted =
        "libc++'s values have no printer for gdb here: a vector shows by its elements, another "
        "container by its type and its size, a string by its text, any other by its type alone";
    for (std::string const& name : support::builtNames()) {
        SCOPED_TRACE(name);
        auto const& program = support::program(name);
        auto const outcome = explain({"--steps", name}, program.inputText());
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.exitCode, 0);
        auto const json = explain({"--json", "--steps", name}, program.inputText());
        EXPECT_EQ(json.exitCode, 0);
        if (harness::emulated()) {
            EXPECT_THAT(support::notesOf(json.out),
                        ::testing::Contains("steps left out: the debugger steps a native run, "
                                            "and this explain runs under an emulator"));
            continue;
        }
        EXPECT_EQ(leftOutOf(json.out), "it ran 2 times: once more under gdb for its steps");
        lessons::StepsLesson const lesson =
            lessons::readSteps(std::string(DATA_DIR) + "/" + name + ".steps");
        EXPECT_FALSE(lesson.steps.empty()) << name << ".steps holds no step";
        std::vector<support::StepShown> const shown = lessons::stepsAtPlaces(lesson, outcome.out);
        for (std::size_t s = 0; s < lesson.steps.size(); ++s) {
            support::StepShown const& pinned = lesson.steps[s];
            SCOPED_TRACE(pinned.line);
            EXPECT_EQ(shown[s].line, pinned.line);
            // libc++'s containers have no printer for the debugger: their words depend on the
            // library.
            std::vector<std::string> changes = pinned.changes;
            if (PROGRAMS_USE_LIBCXX) {
                std::transform(changes.begin(), changes.end(), changes.begin(),
                               lessons::withoutPrinters);
            }
            EXPECT_EQ(shown[s].changes, changes);
        }
        std::vector<support::StepSeen> const steps = support::stepsOf(json.out);
        if (name == "squarecall") {
            std::vector<support::MarkSeen> const marks = support::marksOf(json.out);
            ASSERT_EQ(marks.size(), 3U) << json.out;
            EXPECT_TRUE(support::foldsOf(json.out).empty()) << json.out;
            // std::endl writes once squareByValue has returned to line 16: after that step, with
            // no other between, whichever rows the compiler's lines put around it. The final
            // flush comes of the line that calls finishRun, whose step it follows with no other
            // step between, though its byte is the byte of the steps after it too.
            struct Placed {
                std::size_t mark;
                long long at;
                long long number;
                long long size;
                char const* cause;
                char const* where;
                long long line; // of the step before it, in main
                char const* source;
            };
            std::vector<Placed> const placed = {
                {0, 62, 1, 62, "std::endl", "squarecall.cpp:16 in main", 16, "std::cout << "},
                {2, 151, 3, 62, "std::ostream::flush",
                 "finish_run.h:30 in finishRun, called from squarecall.cpp:25", 25,
                 "return finishRun"},
            };
            for (Placed const& p : placed) {
                SCOPED_TRACE(p.cause);
                support::MarkSeen const& mark = marks.at(p.mark);
                EXPECT_EQ(std::tie(mark.event, mark.at, mark.number, mark.of, mark.size),
                          std::make_tuple("write", p.at, p.number, 3, p.size));
                EXPECT_EQ(mark.cause, p.cause);
                EXPECT_EQ(mark.where, p.where);
                auto const before = stepBefore(steps, p.mark);
                ASSERT_NE(before, steps.end()) << json.out;
                EXPECT_EQ(std::filesystem::path(before->file).filename(), "squarecall.cpp");
                EXPECT_EQ(before->line, p.line);
                EXPECT_EQ(before->function, "main");
                EXPECT_EQ(before->source.rfind(p.source, 0), 0U) << before->source;
            }
            auto const endl = stepBefore(steps, 0);
            ASSERT_NE(endl, steps.begin()) << json.out;
            std::vector<std::string> const& returning = (endl - 1)->changes;
            ASSERT_GE(returning.size(), 2U);
            EXPECT_EQ(returning.end()[-2], "squareByValue returns 4");
            EXPECT_EQ(returning.back(),
                      "squareByValue's number (4) is gone: the call has returned");
            for (auto after = stepBefore(steps, 2) + 1; after < steps.end(); ++after) {
                EXPECT_EQ(after->at, 151) << after->line;
            }
        }
        // No variable is read before its line has made it, when its memory holds anything.
        EXPECT_THAT(support::changesOf(steps), Not(HasSubstr("<error")));
        // libc++'s missing printers are said once, where a value of its own was met: keyorder's
        // maps, and the std::array of places that maxthree's reads keep.
        bool const ownValues = PROGRAMS_USE_LIBCXX && (name == "keyorder" || name == "maxthree");
        std::vector<std::string> const notes = support::notesOf(json.out);
        EXPECT_EQ(std::count(notes.begin(), notes.end(), unprinted), ownValues ? 1 : 0);
        // The same marks as without the steps: the steps only come between them.
        auto const plain = explain({"--json", name}, program.inputText());
        Marked const stepped = markedIn(json.out);
        Marked const alone = markedIn(plain.out);
        EXPECT_EQ(stepped.marks, alone.marks);
        EXPECT_EQ(stepped.folds, alone.folds);
    }
}

// What maxthree's three functions return is the maximum that its output says, each of its type.
TEST(Steps, SayWhatEachCallReturns)
{
    if (!support::steppable()) {
        GTEST_SKIP() << "no native gdb here: the view without steps is tested below";
    }
    auto const& program = support::program("maxthree");
    auto const outcome = explain({"--json", "--steps", "maxthree"}, program.inputText());
    std::string const changes = support::changesOf(support::stepsOf(outcome.out));
    std::string const transcript = program.transcript();
    for (char const* const type : {"int", "double", "char"}) {
        SCOPED_TRACE(type);
        std::smatch returned;
        std::string const pattern = std::string("maximum<") + type + "> returns ([^\n]+)\n";
        ASSERT_TRUE(std::regex_search(changes, returned, std::regex(pattern))) << changes;
        std::string const value = returned[1];
        std::string const kind = type == std::string("int")      ? "integer"
                                 : type == std::string("double") ? "double"
                                                                 : "character";
        std::smatch said;
        ASSERT_TRUE(std::regex_search(transcript, said,
                                      std::regex("maximum " + kind + " value is: (\\S+)")));
        if (kind == std::string("character")) { // gdb shows a char by its code and itself
            EXPECT_THAT(value, HasSubstr("'" + said[1].str() + "'"));
        } else {
            EXPECT_EQ(std::stod(value), std::stod(said[1].str()));
        }
    }
}

// A program of one's own: a loop variable that hides main's, a reference to a vector's
// element, a pointer, a class passed by value, each in its words, the marks as without steps.
TEST(Steps, SayWhatEachKindOfVariableIs)
{
    if (!support::steppable()) {
        GTEST_SKIP() << "no native gdb here: the view without steps is tested below";
    }
    auto const outcome = explain({"--json", "--steps", stepping});
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exitCode, 0);
    auto const steps = support::stepsOf(outcome.out);
    struct Case {
        long long line; // the step's line, in the fixture
        char const* function;
        char const* source; // the start of its source
        std::vector<std::string> changes;
    };
    std::vector<Case> const cases = {
        {20, "main", "for (int i = 0; i < 2; ++i) {", {"i = 0, made", "i hides main's i (10)"}},
        {24, "main", "int& second = v[1];", {"second refers to v[1] in main (2): no copy"}},
        {25, "main", "second = 20;", {"v[1]: 2 -> 20, seen through second"}},
        {27, "main", "*pointer = 11;", {"i: 10 -> 11"}},
        {29,
         "main",
         "std::cout << flattened(corner)",
         {"point = {x = 3, y = 4}, a copy of main's corner"}},
        {13, "flattened", "point.x += point.y;", {"point: {x = 3, y = 4} -> {x = 7, y = 4}"}},
        {15,
         "flattened",
         "}",
         {"flattened returns 7",
          "flattened's point ({x = 7, y = 4}) is gone: the call has returned"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + ": " + c.source);
        EXPECT_EQ(support::stepAt(steps, "stepping.cpp", c.line, c.function, c.source).changes,
                  c.changes)
            << outcome.out;
    }
    // The pointer points to the i that is left once the loop's own has gone.
    EXPECT_THAT(support::stepAt(steps, "stepping.cpp", 26, "main", "int* pointer = &i;").changes,
                ::testing::ElementsAre("pointer points to i in main (10)"));
    // The loop's variable is gone with the value that ended the loop, at the loop's brace.
    EXPECT_EQ(support::stepAt(steps, "stepping.cpp", 22, "main", "}").changes,
              (std::vector<std::string>{"i (2) is gone: its block has ended",
                                        "i now means main's i (10) again"}));
    // The copy changed; the caller's corner did not.
    for (support::StepSeen const& step : steps) {
        for (std::string const& change : step.changes) {
            EXPECT_EQ(change.find("main's corner:"), std::string::npos) << change;
        }
    }
    // The vector's block stands after the step that made it and before the next, though both
    // are at one byte: by the allocations that the debugger saw before each step.
    auto const made = std::find_if(steps.begin(), steps.end(), [](support::StepSeen const& step) {
        return step.line == 23 && step.source == "std::vector<int> v = {1, 2, 3};";
    });
    ASSERT_NE(made, steps.end()) << outcome.out;
    ASSERT_NE(made + 1, steps.end()) << outcome.out;
    EXPECT_EQ(made->changes, std::vector<std::string>{
                                 "v = std::vector of length 3, capacity 3 = {1, 2, 3}, made"});
    EXPECT_EQ((made + 1)->line, 24);
    EXPECT_EQ((made + 1)->marksBefore, made->marksBefore + 1) << "one mark between the two";
    auto const marks = support::marksOf(outcome.out);
    ASSERT_LT(made->marksBefore, marks.size());
    support::MarkSeen const& block = marks[made->marksBefore];
    EXPECT_EQ(block.event, "allocation");
    EXPECT_EQ(block.at, 4);
    EXPECT_EQ(block.count, 1);
    EXPECT_EQ(block.size, 12);
    EXPECT_EQ(block.live, 1);
    EXPECT_EQ(block.cause, "std::vector");
    EXPECT_EQ(block.where, "stepping.cpp:23 in main");
    EXPECT_EQ(block.source, "std::vector<int> v = {1, 2, 3};");
    EXPECT_EQ(marks, support::marksOf(explain({"--json", stepping}).out));

    // A global container is named as the program writes it, whatever tag its symbol bears.
    support::Folder const folder("steps-globals");
    std::string const globals = folder / "globals.cpp";
    std::ofstream(globals) << "#include <map>\n#include <string>\n"
                              "std::map<std::string, int> table;\n"
                              "int main()\n{\n    table[\"one\"] = 1;\n}\n";
    std::vector<std::string> const global =
        support::stepAt(support::stepsOf(explain({"--json", "--steps", globals}).out),
                        "globals.cpp", 6, "main", "table[\"one\"] = 1;")
            .changes;
    ASSERT_FALSE(global.empty());
    EXPECT_EQ(global.front(),
              std::string("the global table: std::map with 0 elements -> std::map with "
                          "1 element = {[\"one\"] = 1}"));
}

} // namespace
