// explain --compare --steps: the steps of two runs aligned as their rows are, a step that both
// take once with what it did in each, and a step of one run alone with its sign; whatever the
// order of the options.
#include "harness.h"
#include "json_reader.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace {

// A function that squares its parameter, passed by value or by reference to const.
std::string squaring(bool byReference)
{
    std::string const parameter = byReference ? "int const& n" : "int n";
    std::string const body = byReference ? "    return n * n;\n" : "    n *= n;\n    return n;\n";
    return "#include <iostream>\nint square(" + parameter + ")\n{\n" + body +
           "}\nint main()\n{\n    int x = 3;\n    std::cout << square(x) << \"\\n\";\n}\n";
}

std::vector<Json> compared(std::vector<std::string> args)
{
    harness::Options options;
    options.args = std::move(args);
    options.timeLimit = std::chrono::minutes(2); // two runs under gdb, on a busy machine too
    harness::Outcome const outcome = harness::run(EXPLAIN_PATH, "", options);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    return readJsonLines(outcome.out);
}

std::string field(Json const& line, char const* name)
{
    Json const* const found = line.find(name);
    return found != nullptr ? found->text : "";
}

} // namespace

TEST(CompareSteps, AlignsTheStepsAndTellsWhatEachRunDid)
{
    if (!support::steppable()) {
        GTEST_SKIP() << "gdb cannot step the programs here";
    }
    support::Folder const folder("compare_steps");
    std::string const value = folder.write("value.cpp", squaring(false));
    std::string const reference = folder.write("reference.cpp", squaring(true));
    // Options in any order among explain's own.
    std::vector<std::vector<std::string>> const orders = {
        {"--json", "--compare", "--steps", value, reference},
        {"--steps", "--json", "--compare", value, reference},
        {"--compare", value, reference, "--json", "--steps-at-most", "100"},
    };
    for (std::vector<std::string> const& order : orders) {
        SCOPED_TRACE(order.front() + " " + order.at(1));
        std::vector<Json> const lines = compared(order);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(field(lines.front(), "explain"), "compare");
        std::vector<Json> steps;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(steps),
                     [](Json const& line) { return field(line, "type") == "step"; });
        ASSERT_FALSE(steps.empty());
        // The call that both make, once, with what its parameter is in each run, and its end,
        // which takes that parameter: the two steps of both that did not do the same in both.
        std::vector<Json> differ;
        std::copy_if(steps.begin(), steps.end(), std::back_inserter(differ), [](Json const& step) {
            Json const* const second = step.find("secondChanges");
            return second != nullptr && second->items.size() == step["changes"].items.size() &&
                   !std::equal(second->items.begin(), second->items.end(),
                               step["changes"].items.begin(),
                               [](Json const& a, Json const& b) { return a.text == b.text; });
        });
        ASSERT_EQ(differ.size(), 2U);
        EXPECT_NE(field(differ.front(), "source").find("square(x)"), std::string::npos);
        EXPECT_EQ(field(differ.back(), "source"), "}");
        // The lines that only one of the two has, each with its run.
        auto const only = [&](char const* run, char const* source) {
            return std::any_of(steps.begin(), steps.end(), [&](Json const& step) {
                return field(step, "run") == run && field(step, "source") == source;
            });
        };
        EXPECT_TRUE(only("first", "n *= n;"));
        EXPECT_TRUE(only("second", "return n * n;"));
        EXPECT_FALSE(only("both", "n *= n;"));
        // What both runs did alike at the same line is said once, for both.
        EXPECT_TRUE(only("both", "int x = 3;"));
    }
}

// The text view says the same with signs: each run's own step and change after its sign.
TEST(CompareSteps, TheTextShowsEachRunsOwnStepsAfterItsSign)
{
    if (!support::steppable()) {
        GTEST_SKIP() << "gdb cannot step the programs here";
    }
    support::Folder const folder("compare_steps_text");
    std::string const value = folder.write("value.cpp", squaring(false));
    std::string const reference = folder.write("reference.cpp", squaring(true));
    harness::Options options;
    options.args = {"--compare", "--steps", value, reference};
    options.timeLimit = std::chrono::minutes(2);
    harness::Outcome const outcome = harness::run(EXPLAIN_PATH, "", options);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(support::countOf(outcome.out, "\n- > value.cpp:"), 2U) << outcome.out;
    EXPECT_EQ(support::countOf(outcome.out, "\n+ > reference.cpp:"), 1U) << outcome.out;
    EXPECT_EQ(support::countOf(outcome.out, "\n-     "), 3U) << outcome.out;
    EXPECT_EQ(support::countOf(outcome.out, "\n+     "), 2U) << outcome.out;
}
