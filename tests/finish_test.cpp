// The end of every run: what finishRun writes to standard error, and the status it returns, for
// each way the output can fare and with or without a problem line after it.
#include "support.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using harness::Sink;

TEST(FinishRun, ReportsLostOutputFirstThenTheProblem)
{
    struct Case {
        char const* what;
        Sink sink;
        std::vector<std::string> args; // flushed text, text for the final flush, problem pieces
        char const* out;               // what reaches standard output, for Pipe and LimitedFile
        char const* err;
        int exitCode;
    };
    std::vector<Case> const cases = {
        // All of the output written: the status says whether anything else failed.
        {"all written", Sink::Pipe, {"a", "b"}, "a\nb", "", 0},
        {"problem", Sink::Pipe, {"a", "b", "it ", "failed"}, "a\nb", "fixture: it failed\n", 1},
        {"one-piece problem", Sink::Pipe, {"a", "b", "lost"}, "a\nb", "fixture: lost\n", 1},
        // An earlier write failed, so the reason is gone.
        {"bare form", Sink::DevFull, {"a", "b"}, "", "fixture: write error\n", 1},
        {"bare form, problem",
         Sink::DevFull,
         {"a", "b", "it ", "failed"},
         "",
         "fixture: write error\nfixture: it failed\n",
         1},
        // The final flush is the write that failed: the system says why.
        {"reason form",
         Sink::LimitedFile,
         {"a", "b"},
         "a\n",
         "fixture: write error: File too large\n",
         1},
        {"reason form, problem",
         Sink::LimitedFile,
         {"a", "b", "it ", "failed"},
         "a\n",
         "fixture: write error: File too large\nfixture: it failed\n",
         1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        harness::Options options;
        options.sink = c.sink;
        options.fileLimit = 2; // room for the flushed line only
        options.args = c.args;
        auto const outcome = harness::run(FINISH_FIXTURE_PATH, "", options);
        EXPECT_EQ(outcome.out, c.out);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
    }
}

} // namespace
