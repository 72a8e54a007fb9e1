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

// The changes said of std::cin at each step, as "line: change", in order.
std::vector<std::string> streamChanges(std::string const& input)
{
    std::vector<std::string> said;
    for (auto const& [source, changes] : stepsOn(input)) {
        for (std::string const& change : changes) {
            if (change.rfind("std::cin", 0) == 0) {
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
    struct Case {
        char const* name;
        char const* input;
        std::vector<std::string> said;
    };
    std::string const loop = "while (!(std::cin >> n)) {";
    std::vector<Case> const cases = {
        {"every read works", "1 2 3\n", {}},
        {"letters, then a number, then too few",
         "abc\n4 5\n",
         {loop + ": std::cin failed", "std::cin.clear();: std::cin's failure is cleared",
          "std::cin >> y;: std::cin reached the end of its input"}},
        {"a number, then letters", "4 x 6\n", {"std::cin >> x;: std::cin failed"}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(streamChanges(c.input), c.said) << c.name;
    }
}
