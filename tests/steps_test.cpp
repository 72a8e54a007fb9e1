// explain --steps: each step of a program's own source between the rows of its output, with what
// it made, changed or hides, as a debugger reads them from a run of its own: the lesson of each
// of the four, the words for each kind of variable in a program of one's own, a loop folded, the
// limit of steps, the same steps in the notes, and the view without them where gdb is missing.
#include "support.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

harness::Outcome explain(std::vector<std::string> args, std::string const& input = "")
{
    harness::Options options;
    options.args = std::move(args);
    // A run under the debugger stops at every line: a busy machine may take a while.
    options.timeLimit = std::chrono::minutes(2);
    return harness::run(EXPLAIN_PATH, input, options);
}

// The marks and the folds of marks of a run of explain --json, in order.
struct Marked {
    std::vector<support::MarkSeen> marks;
    std::vector<support::FoldSeen> folds;
};
Marked markedIn(std::string const& json)
{
    return {support::marksOf(json), support::foldsOf(json)};
}

// What explain said that it left out of a run of explain --json.
std::string leftOutOf(std::string const& json)
{
    return support::lineOf(json, "run")["leftOut"].text;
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

// A program of one's own: a loop variable that hides another, a reference to an element, a
// pointer and a class passed by value.
std::string const stepping = std::string(DATA_DIR) + "/stepping.cpp";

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

// A loop's first three passes are steps of their own, the rest one fold that says what its last
// pass did; the steps stop at the limit, 2,000 unless asked, and the run goes on to its end.
TEST(Steps, FoldALoopAndStopAtTheLimit)
{
    if (!support::steppable()) {
        GTEST_SKIP() << "no native gdb here: the view without steps is tested below";
    }
    std::string const loops = std::string(DATA_DIR) + "/loops.cpp";
    {
        auto const outcome = explain({"--json", "--steps", loops, "--", "writes", "10"});
        EXPECT_EQ(outcome.exitCode, 0);
        auto const steps = support::stepsOf(outcome.out);
        // Every step, as the page has them, each once.
        std::string const page = explain({"--steps", "--html", loops, "--", "writes", "10"}).out;
        EXPECT_EQ(support::stepsCounted(steps),
                  static_cast<long long>(support::countOf(page, "\"where\":")));
        auto const fold = std::find_if(steps.begin(), steps.end(),
                                       [](auto const& step) { return !step.folded.empty(); });
        ASSERT_NE(fold, steps.end()) << outcome.out;
        // The ten passes of the loop's two lines: three shown, seven folded.
        EXPECT_EQ(fold->passes, 7);
        EXPECT_EQ(fold->steps, 14);
        EXPECT_EQ(fold->lines, (std::vector<long long>{13, 14}));
        EXPECT_EQ(fold->changes, std::vector<std::string>{"i: 8 -> 9"});
        // Three passes of the loop's two lines before it, and no other fold.
        ASSERT_GE(fold - steps.begin(), 6);
        std::vector<long long> passes;
        for (auto pass = fold - 6; pass != fold; ++pass) {
            passes.push_back(pass->line);
            EXPECT_EQ(pass->function, "main");
            EXPECT_EQ(std::filesystem::path(pass->file).filename(), "loops.cpp");
        }
        EXPECT_EQ(passes, (std::vector<long long>{13, 14, 13, 14, 13, 14}));
        EXPECT_EQ(std::count_if(steps.begin(), steps.end(),
                                [](auto const& step) { return !step.folded.empty(); }),
                  1);
    }
    {
        auto const outcome = explain({"--json", "--steps", loops, "--", "writes", "100000"});
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_THAT(
            support::notesOf(outcome.out),
            ::testing::Contains(
                "steps cut after the first 2000: the rest of the run went on without them"));
        EXPECT_EQ(support::stepsCounted(support::stepsOf(outcome.out)), 2000);
        Json const totals = support::lineOf(outcome.out, "end")["totals"];
        EXPECT_EQ(totals["bytes"].whole(), 588890);
        EXPECT_EQ(totals["writes"].whole(), 100000);
    }
    {
        auto const outcome = explain({"--json", "--steps-at-most", "5", "squarecall"});
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_THAT(support::lineOf(outcome.out, "run")["notes"].items,
                    ::testing::Contains(::testing::Field(
                        &Json::text,
                        "steps cut after the first 5: the rest of the run went on without them")));
        auto const steps = support::stepsOf(outcome.out);
        ASSERT_EQ(steps.size(), 5U);
        // The last step shown says what it did, though no step after it is.
        EXPECT_EQ(std::filesystem::path(steps.back().file).filename(), "squarecall.cpp");
        EXPECT_EQ(steps.back().line, 31);
        EXPECT_EQ(steps.back().function, "squareByValue");
        EXPECT_EQ(steps.back().source, "number *= number;");
        EXPECT_EQ(steps.back().changes, std::vector<std::string>{"number: 2 -> 4"});
        EXPECT_EQ(support::marksOf(outcome.out),
                  support::marksOf(explain({"--json", "squarecall"}).out));
        // A limit that the run's steps just reach cuts nothing.
        std::size_t const all =
            support::stepsOf(explain({"--json", "--steps", "squarecall"}).out).size();
        auto const whole =
            explain({"--json", "--steps-at-most", std::to_string(all), "squarecall"});
        EXPECT_EQ(support::stepsOf(whole.out).size(), all);
        Json const heading = support::lineOf(whole.out, "run");
        for (Json const& note : heading["notes"].items) {
            EXPECT_EQ(note.text.find("steps cut after"), std::string::npos) << note.text;
        }
    }
}

// A cell of explain's Markdown, its escapes undone: \| and the entities of < and &.
std::string unescaped(std::string cell)
{
    for (auto const& [from, to] :
         {std::pair<char const*, char const*>{"\\|", "|"}, {"&lt;", "<"}, {"&amp;", "&"}}) {
        for (auto at = cell.find(from); at != std::string::npos; at = cell.find(from, at + 1)) {
            cell.replace(at, std::string_view(from).size(), to);
        }
    }
    return cell;
}

// The cells of a row of a Markdown table, split at each | that is not escaped, each without
// the blanks around it.
std::vector<std::string> cellsOf(std::string const& row)
{
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 1; i < row.size(); ++i) {
        if (row[i] == '|' && row[i - 1] != '\\') {
            std::size_t const from = cell.find_first_not_of(' ');
            cells.push_back(from == std::string::npos
                                ? std::string()
                                : cell.substr(from, cell.find_last_not_of(' ') + 1 - from));
            cell.clear();
        } else {
            cell += row[i];
        }
    }
    return cells;
}

// The steps of explain's Markdown table of them, in the words of its text view, and the number
// that each row gives its step (none for a fold).
std::vector<support::StepShown> markdownSteps(std::string const& markdown,
                                              std::vector<std::string>& numbers)
{
    std::vector<support::StepShown> steps;
    std::istringstream lines(markdown);
    bool table = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "| step | byte | where | line | made, changed or hides |") {
            table = true;
            continue;
        }
        if (!table || line.rfind("| ---: ", 0) == 0) {
            continue;
        }
        std::vector<std::string> const cells = cellsOf(line);
        if (cells.size() != 5) {
            break; // the table has ended
        }
        numbers.push_back(cells[0]);
        support::StepShown step;
        std::string code = cells[3];
        // A code span: its backticks, and the blank inside them where the code begins or ends
        // with one.
        std::size_t const ticks = code.find_first_not_of('`');
        if (ticks != std::string::npos && ticks > 0) {
            code = code.substr(ticks, code.size() - 2 * ticks);
            if (code.size() >= 2 && code.front() == ' ' && code.back() == ' ') {
                code = code.substr(1, code.size() - 2);
            }
        }
        code = unescaped(code);
        // The text view escapes what it says of the run as it escapes the transcript.
        step.line =
            "> " + harness::escaped(unescaped(cells[2])) + (code.empty() ? "" : ": " + code);
        std::string const& changes = cells[4];
        for (std::size_t from = 0; !changes.empty();) {
            std::size_t const br = changes.find("<br>", from);
            step.changes.push_back(harness::escaped(
                unescaped(changes.substr(from, br == std::string::npos ? br : br - from))));
            if (br == std::string::npos) {
                break;
            }
            from = br + 4;
        }
        steps.push_back(step);
    }
    return steps;
}

// The Markdown's table of steps has the text view's steps, each with its words.
TEST(Steps, GoIntoNotesAsTheTextHasThem)
{
    if (!support::steppable()) {
        GTEST_SKIP() << "no native gdb here: the view without steps is tested below";
    }
    std::vector<std::pair<std::vector<std::string>, std::string>> asked;
    for (std::string const& name : support::builtNames()) {
        asked.push_back({{name}, support::program(name).inputText()});
    }
    asked.push_back({{stepping}, ""});
    for (auto const& [args, input] : asked) {
        SCOPED_TRACE(args.front());
        std::vector<std::string> text = {"--steps"};
        text.insert(text.end(), args.begin(), args.end());
        std::vector<std::string> notes = {"--steps", "--markdown"};
        notes.insert(notes.end(), args.begin(), args.end());
        auto const view = support::stepsIn(explain(text, input).out);
        std::vector<std::string> numbers;
        auto const table = markdownSteps(explain(notes, input).out, numbers);
        // A value read before its constructor ran, garbage, may differ from run to run: where a
        // second run's view differs, the table cannot be held to either.
        auto const again = support::stepsIn(explain(text, input).out);
        std::vector<std::string> json = {"--steps", "--json"};
        json.insert(json.end(), args.begin(), args.end());
        auto const steps = support::stepsOf(explain(json, input).out);
        ASSERT_FALSE(view.empty());
        ASSERT_EQ(table.size(), view.size());
        ASSERT_EQ(again.size(), view.size());
        ASSERT_EQ(steps.size(), view.size());
        for (std::size_t s = 0; s < view.size(); ++s) {
            EXPECT_EQ(table[s].line, view[s].line);
            // Each step is numbered among the run's, those that a fold stands for counted.
            bool const fold = !steps[s].folded.empty();
            EXPECT_EQ(numbers.at(s), fold ? std::string() : std::to_string(steps[s].number));
            EXPECT_EQ(steps[s].number,
                      fold ? 0
                           : 1 + support::stepsCounted(
                                     {steps.begin(), steps.begin() + static_cast<long>(s)}));
            if (again[s].changes == view[s].changes) {
                EXPECT_EQ(table[s].changes, view[s].changes) << view[s].line;
            } else {
                EXPECT_EQ(table[s].changes.size(), view[s].changes.size()) << view[s].line;
            }
        }
    }
}

// A program built elsewhere is stepped by the source of its main, from its debug information,
// as explain steps the same file built by itself; without debug information, one line says that
// neither its lines nor its steps can be shown, and it runs only once.
TEST(Steps, StepAProgramBuiltElsewhereByItsDebugInformation)
{
    if (!support::steppable() || !PRELOAD_PROBE) {
        GTEST_SKIP() << "no native gdb, or no probe to load: a program built elsewhere is not run";
    }
    support::Folder const folder("steps-elsewhere");
    char const* const cxx = std::getenv("CXX");
    std::string const compiler = cxx != nullptr && *cxx != '\0' ? cxx : "c++";
    std::string const built = folder / "stepping";
    harness::Options compile;
    compile.args = {"-std=c++17", "-g", "-O0", stepping, "-o", built};
    ASSERT_EQ(harness::run(harness::onPath(compiler), "", compile).exitCode, 0) << compiler;

    auto const elsewhere = explain({"--json", "--steps", built});
    EXPECT_EQ(elsewhere.err, "");
    EXPECT_EQ(leftOutOf(elsewhere.out), "it ran 2 times: once more under gdb for its steps");
    auto const steps = support::stepsOf(elsewhere.out);
    EXPECT_EQ(support::stepAt(steps, "stepping.cpp", 24, "main", "int& second = v[1];").changes,
              std::vector<std::string>{"second refers to v[1] in main (2): no copy"});
    // Each step where the same file built by explain has it: file, line, function and source.
    auto const placed = [](std::vector<support::StepSeen> const& seen) {
        std::vector<std::string> places;
        places.reserve(seen.size());
        for (auto const& step : seen) {
            places.push_back(std::filesystem::path(step.file).filename().string() + ":" +
                             std::to_string(step.line) + " " + step.function + ": " + step.source +
                             step.folded);
        }
        return places;
    };
    EXPECT_EQ(placed(steps),
              placed(support::stepsOf(explain({"--json", "--steps", stepping}).out)));

    auto const bare = explain({"--json", "--steps", VECTOR_BARE_PATH});
    EXPECT_EQ(bare.exitCode, 0);
    EXPECT_EQ(leftOutOf(bare.out), "source lines and steps left out: vector_bare has no debug "
                                   "information (build it with -g)");
    EXPECT_TRUE(support::stepsOf(bare.out).empty());
}

// Steps that could not be placed at the bytes of the output shown are left out, and a line says
// why: a debugger that wrote no steps, and a run under it that wrote other output than the first.
TEST(Steps, AreLeftOutWhereTheyCannotBePlaced)
{
    if (!support::steppable()) {
        GTEST_SKIP() << "no native gdb here: the view without steps is tested below";
    }
    support::Folder const folder("steps-unplaced");
    std::string const gdb = folder / "gdb";
    std::ofstream(gdb) << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(gdb, std::filesystem::perms::owner_all);
    harness::Options options;
    options.args = {"--json", "--steps", "squarecall"};
    char const* const path = std::getenv("PATH");
    options.env = {"PATH=" + folder / "" + ":" + (path != nullptr ? path : "/usr/bin:/bin")};
    auto const silent = harness::run(EXPLAIN_PATH, "", options);
    EXPECT_EQ(silent.exitCode, 0);
    EXPECT_EQ(leftOutOf(silent.out), "it ran 2 times: once more under gdb for its steps");
    EXPECT_EQ(support::notesOf(silent.out),
              std::vector<std::string>{"steps left out: gdb could not step it"});
    EXPECT_TRUE(support::stepsOf(silent.out).empty());
}

// A run under gdb that wrote other output than the first run, with lines of its own: its steps
// are shown, each at its line of the first run's output, and a note says so.
TEST(Steps, OfAnotherOutputStandAtTheirLines)
{
    if (!support::steppable()) {
        GTEST_SKIP() << "no native gdb here";
    }
    support::Folder const folder("steps-reruns");
    harness::Options options;
    options.args = {"--json", "--steps", std::string(DATA_DIR) + "/reruns.cpp"};
    char const* const path = std::getenv("PATH");
    options.env = {"RUNS_FILE=" + folder / "runs",
                   "PATH=" + std::string(path != nullptr ? path : "/usr/bin:/bin")};
    options.timeLimit = std::chrono::minutes(2);
    auto const outcome = harness::run(EXPLAIN_PATH, "", options);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    std::string const output = support::outputOf(outcome.out);
    ASSERT_EQ(output.rfind("start\n\n", 0), 0U) << output; // the first run had run no time before
    auto const steps = support::stepsOf(outcome.out);
    ASSERT_FALSE(steps.empty());
    long long before = 0;
    for (auto const& step : steps) {
        EXPECT_GE(step.at, before) << step.line;
        before = step.at;
    }
    auto const end = support::stepAt(steps, "reruns.cpp", 22, "main", "std::cout << \"end");
    EXPECT_EQ(end.at, static_cast<long long>(output.find("end")));
    std::string notes;
    Json const heading = support::lineOf(outcome.out, "run");
    for (Json const& note : heading["notes"].items) {
        notes += note.text + "\n";
    }
    EXPECT_THAT(notes, HasSubstr("its run under gdb wrote other output than its first run"));
}

// Without the debugger, the view without its steps, said once.
TEST(Steps, AreLeftOutWithoutADebugger)
{
    harness::Options options;
    options.args = {"--json", "--steps", "squarecall"};
    options.env = {"PATH=/nonexistent"};
    auto const without = harness::run(EXPLAIN_PATH, "", options);
    EXPECT_EQ(without.exitCode, 0);
    EXPECT_THAT(support::notesOf(without.out),
                ::testing::Contains(harness::emulated()
                                        ? "steps left out: the debugger steps a native run, and "
                                          "this explain runs under an emulator"
                                        : "steps left out: gdb is not on the PATH (Debian package "
                                          "gdb)"));
    EXPECT_TRUE(support::stepsOf(without.out).empty());
    options.args = {"--json", "squarecall"};
    auto const plain = harness::run(EXPLAIN_PATH, "", options);
    EXPECT_EQ(support::marksOf(without.out), support::marksOf(plain.out));
    EXPECT_EQ(support::foldsOf(without.out), support::foldsOf(plain.out));
}

} // namespace
