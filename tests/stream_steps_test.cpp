// explain --steps on reads of std::cin: a read that fails, a read at the end of the input and a
// failure cleared are each said at the line that did it, and a read that works says nothing of
// the stream.
#include "harness.h"
#include "json_reader.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace {

// The changes said at each step of the fixture's run on `input`, by the source of its line, in
// the order of the steps (a line's passes one after another).
std::vector<std::pair<std::string, std::vector<std::string>>> stepsOn(std::string const& input)
{
    harness::Options options;
    options.args = {"--json", "--steps", std::string(DATA_DIR) + "/reads.cpp"};
    options.timeLimit = std::chrono::minutes(2);
    harness::Outcome const outcome = harness::run(EXPLAIN_PATH, input, options);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    std::vector<std::pair<std::string, std::vector<std::string>>> steps;
    for (Json const& line : readJsonLines(outcome.out)) {
        if (line.find("type") != nullptr && line["type"].text == "step") {
            std::vector<std::string> changes;
            for (Json const& change : line["changes"].items) {
                changes.push_back(change.text);
            }
            steps.emplace_back(line["source"].text, changes);
        }
    }
    return steps;
}

// The changes said of `of` ("std::cin", "y") at each step, as "line: change", in order.
std::vector<std::string>
changesOf(std::vector<std::pair<std::string, std::vector<std::string>>> const& steps,
          std::string const& of)
{
    std::vector<std::string> said;
    for (auto const& [source, changes] : steps) {
        for (std::string const& change : changes) {
            // Its name, then a space or its "'s".
            if (change.rfind(of, 0) == 0 && change.size() > of.size() &&
                (change[of.size()] == ' ' || change[of.size()] == '\'')) {
                // What it says, up to what follows from it.
                said.push_back(source + ": " +
                               change.substr(0, std::min(change.find(": "), change.find(';'))));
            }
        }
    }
    return said;
}

} // namespace

TEST(StreamSteps, SayEachReadThatFailsAtItsLine)
{
    if (!support::steppable()) {
        GTEST_SKIP() << "gdb cannot step the programs here";
    }
    // y is declared without a value: a read that works sets it; one that fails before it
    // begins leaves it unset, and printing it reads it.
    struct Case {
        char const* name;
        char const* input;
        std::vector<std::string> said;
        std::vector<std::string> ofY;
    };
    std::string const loop = "while (!(std::cin >> n)) {";
    std::string const declared = "int y;: y is declared, not initialised";
    std::string const printed = "std::cout << n << \" \" << x << \" \" << y << \"\\n\";: y is read "
                                "before it was ever set";
    std::vector<Case> const cases = {
        {"every read works", "1 2 3\n", {}, {declared, "std::cin >> y;: y now holds 3"}},
        {"letters, then a number, then too few",
         "abc\n4 5\n",
         {loop + ": std::cin failed", "std::cin.clear();: std::cin's failure is cleared",
          "std::cin >> y;: std::cin reached the end of its input"},
         {declared, printed}},
        {"a number, then letters",
         "4 x 6\n",
         {"std::cin >> x;: std::cin failed"},
         {declared, printed}},
    };
    for (Case const& c : cases) {
        auto const steps = stepsOn(c.input);
        EXPECT_EQ(changesOf(steps, "std::cin"), c.said) << c.name;
        EXPECT_EQ(changesOf(steps, "y"), c.ofY) << c.name;
    }
}
