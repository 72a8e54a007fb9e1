// explain --steps over a loop: its first passes steps of their own and the rest one fold, and the
// steps stopped at their limit while the run goes on to its end.
#include "stepped_runs.h"
#include "support.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using stepped::explain;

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

} // namespace
