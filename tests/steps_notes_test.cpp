// explain --steps --markdown: the notes' table of steps holds the text view's steps, each with its
// words.
#include "stepped_runs.h"
#include "support.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace {

using stepped::explain;
using stepped::stepping;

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

} // namespace
