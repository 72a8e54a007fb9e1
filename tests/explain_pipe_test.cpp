// The program's standard output is a pipe, as in a pipeline: what it does to its output (reopen
// it, write at an offset, ask its offset, fork a child that writes, write through a duplicate)
// fares as in a plain run into a pipe, and each mark stands at the byte where it happened.
#include "explaining.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using explaining::explainOptions;

// What explain shows of a run of the fixture's `way`, against its plain run into a pipe.
void likePlain(char const* way, harness::Outcome const& plain, harness::Outcome const& outcome)
{
    EXPECT_EQ(outcome.exitCode, plain.exitCode) << outcome.out;
    EXPECT_EQ(outcome.err, plain.err) << "the program's own report of its calls";
    EXPECT_EQ(support::outputOf(outcome.out), plain.out);
    EXPECT_EQ(support::lineOf(outcome.out, "end")["exitCode"].whole(), plain.exitCode);

    // The writes cut the output from its first byte to its last, each ending where it says.
    std::vector<support::MarkSeen> const marks = support::marksOf(outcome.out);
    long long reached = 0;
    for (support::MarkSeen const& write : support::ofEvent(marks, "write")) {
        reached += write.size;
        EXPECT_EQ(write.at, reached) << write;
    }
    EXPECT_EQ(reached, static_cast<long long>(plain.out.size()));

    // The block is allocated once "before" has reached the output, in the child where it forks,
    // and released once the line after it has.
    std::size_t const allocatedAt = plain.out.find("after ");
    ASSERT_NE(allocatedAt, std::string::npos) << plain.out;
    std::size_t const releasedAt = plain.out.find('\n', allocatedAt) + 1;
    std::vector<support::MarkSeen> const allocations = support::ofEvent(marks, "allocation");
    std::vector<support::MarkSeen> const releases = support::ofEvent(marks, "release");
    ASSERT_EQ(allocations.size(), 1U) << way << outcome.out;
    ASSERT_EQ(releases.size(), 1U) << outcome.out;
    EXPECT_EQ(allocations.front().at, static_cast<long long>(allocatedAt));
    EXPECT_EQ(releases.front().at, static_cast<long long>(releasedAt));
}

// A way of the fixture's, and whether strace, where it watches the run, follows it: its trace
// follows descriptor 1 through dup, fcntl and close, and through an open of a path that names it,
// as /dev/stdout does, and as freopen makes of /proc/self/fd/1.
struct Case {
    char const* way;
    bool traced;
};

TEST(Explain, GivesTheProgramAPipeAsAPipelineDoes)
{
    SKIP_UNDER_EMULATOR();
    for (Case const& c : {
             Case{"freopen", true},
             Case{"open", true},
             Case{"pwrite", true},
             Case{"lseek", true},
             Case{"fork", true},
             Case{"dup", true},
         }) {
        char const* const way = c.way;
        SCOPED_TRACE(way);
        harness::Options plainly;
        plainly.args = {way};
        harness::Outcome const plain = harness::run(OUTPUTS_PLAIN_PATH, "", plainly);
        ASSERT_EQ(plain.exitCode, 0) << plain.err;

        harness::Options options =
            explainOptions({"--json", std::string(DATA_DIR) + "/outputs.cpp", "--", way});
        options.timeLimit = std::chrono::seconds(60);
        // Seen by the probe from inside where it can, and by strace where addresses are fixed.
        for (bool const fixed : {false, true}) {
            if (fixed && (!c.traced || !explaining::fixedAddressesAllowed())) {
                continue;
            }
            SCOPED_TRACE(fixed ? "under strace" : "as it runs here");
            likePlain(way, plain,
                      fixed ? explaining::explainWithFixedAddresses(options)
                            : harness::run(EXPLAIN_PATH, "", options));
        }
    }
}

} // namespace
