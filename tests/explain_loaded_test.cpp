// A program built elsewhere with the probe loaded into it alone: the program's environment its
// own, and explained as the four are.
#include "explaining.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using explaining::explainOptions;

// The probe loaded into a program built elsewhere is the program's alone: the program's
// environment holds neither LD_PRELOAD nor a variable of the probe's, as when it is run by hand,
// so a program that it starts through the shell loads no probe, and each write is told apart as
// the program's own or the other program's.
TEST(Explain, LoadsTheProbeIntoTheProgramAlone)
{
    SKIP_UNDER_EMULATOR();
    if (!PRELOAD_PROBE) {
        GTEST_SKIP() << "this build cannot load the probe into a program built elsewhere";
    }
    // After --, or named by its path alone.
    for (std::vector<std::string> const& args :
         {std::vector<std::string>{"--", "/usr/bin/env"}, {"/usr/bin/env"}}) {
        auto const env = harness::run(EXPLAIN_PATH, "", explainOptions(args));
        EXPECT_EQ(env.exitCode, 0) << env.err;
        EXPECT_THAT(env.out, HasSubstr("  | PATH="));
        EXPECT_THAT(env.out, Not(HasSubstr("LD_PRELOAD")));
        EXPECT_THAT(env.out, Not(HasSubstr("ALLOC_PROBE_")));
    }

    auto const started =
        harness::run(EXPLAIN_PATH, "", explainOptions({"--json", "--", STARTED_PLAIN_PATH}));
    EXPECT_EQ(started.err, "");
    auto const writes = support::ofEvent(support::marksOf(started.out), "write");
    ASSERT_EQ(writes.size(), 4U) << started.out;
    for (std::size_t w = 0; w < writes.size(); ++w) {
        bool const other = writes[w].cause == "by another program that it started";
        EXPECT_EQ(other, w == 2) << writes[w].said << ", " << writes[w].cause;
    }
}

// A program built elsewhere, a learner's multi-file exercise say, with the probe loaded into it:
// explained as the four are, its lines where it has debug information, and said once where it
// has none; a statically linked one cannot take the probe, and explain says what will do.
TEST(Explain, ExplainsAProgramBuiltElsewhere)
{
    SKIP_UNDER_EMULATOR();
    if (!PRELOAD_PROBE) {
        GTEST_SKIP() << "this build cannot load the probe into a program built elsewhere";
    }
    // With its debug information, it is explained as a file of one's own is (above).
    auto const bare = harness::run(EXPLAIN_PATH, "", explainOptions({"--", VECTOR_BARE_PATH}));
    EXPECT_EQ(bare.exitCode, 0);
    EXPECT_THAT(bare.out,
                HasSubstr("\n(source lines left out: vector_bare has no debug information "
                          "(build it with -g))\n"));

    auto const linked = harness::run(EXPLAIN_PATH, "", explainOptions({"--", VECTOR_STATIC_PATH}));
    support::expectFailure(linked, {"",
                                    std::string("explain: ") + VECTOR_STATIC_PATH +
                                        " is statically linked, so the probe cannot be loaded "
                                        "into it: explain its source with explain FILE.cpp, or "
                                        "link it with the probe\n",
                                    1});
}

} // namespace
