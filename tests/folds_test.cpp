// A loop's marks fold where its passes are alike, also where the blocks that a line allocates
// differ in size from pass to pass: the fold says the sizes that it stands for, and counts every
// allocation and write that it stands for.
#include "harness.h"
#include "json_reader.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

TEST(Folds, BlocksOfOtherSizesFoldAndSayTheirSizes)
{
    SKIP_UNDER_EMULATOR(); // it has explain build files of a learner's
    long long const passes = 600;
    harness::Options options;
    options.args = {"--json", std::string(DATA_DIR) + "/sizes.cpp", "--", std::to_string(passes)};
    harness::Outcome const outcome = harness::run(EXPLAIN_PATH, "", options);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    std::vector<Json> const lines = readJsonLines(outcome.out);
    long long allocations = 0;
    long long writes = 0;
    long long smallest = -1;
    long long largest = 0;
    std::vector<Json> folds;
    for (Json const& line : lines) {
        std::string const type = line.find("type") != nullptr ? line["type"].text : "";
        if (type == "fold") {
            folds.push_back(line);
            allocations += line["allocations"].whole();
            writes += line["writes"].whole();
        } else if (type == "mark" && line["event"].text == "allocation") {
            allocations += line["count"].whole();
            long long const size = line["size"].whole();
            smallest = smallest < 0 ? size : std::min(smallest, size);
            largest = std::max(largest, size);
        } else if (type == "mark" && line["event"].text == "write") {
            ++writes;
        }
    }
    // One fold for the loop, the rest of its passes in it.
    ASSERT_EQ(folds.size(), 1U) << outcome.out;
    EXPECT_GT(folds.front()["allocations"].whole(), passes / 2);
    EXPECT_EQ(allocations, passes);
    EXPECT_EQ(writes, lines.back()["totals"]["writes"].whole());
    // The passes shown before it hold every size that the loop makes, which the fold names.
    ASSERT_LT(smallest, largest);
    EXPECT_NE(folds.front()["said"].text.find("blocks of " + std::to_string(smallest) + " to " +
                                              std::to_string(largest) + " bytes"),
              std::string::npos)
        << folds.front()["said"].text;
}

// A fold counts the passes of the loop that it stands for, past the three shown, and spans the
// bytes of its first mark and its last: a write's byte is the output that it had reached.
TEST(Folds, CountTheirPassesAndSpanTheirBytes)
{
    SKIP_UNDER_EMULATOR(); // it has explain build files of a learner's
    struct Case {
        std::vector<std::string> args;
        support::FoldSeen fold; // all but its words, which are not compared
    };
    std::string const loops = std::string(DATA_DIR) + "/loops.cpp";
    // Ten writes of "0\n" to "9\n": three shown, at bytes 2, 4 and 6, and seven folded.
    support::FoldSeen writes;
    writes.event = "write";
    writes.at = 6;
    writes.count = writes.writes = writes.passes = 7;
    writes.from = 8;
    writes.to = 20;
    // Ten blocks, each allocated and released before any output: passes of two marks each.
    support::FoldSeen blocks;
    blocks.event = "allocation";
    blocks.count = 14;
    blocks.allocations = blocks.releases = blocks.passes = 7;
    blocks.live = 0;
    std::vector<Case> const cases = {
        {{loops, "--", "writes", "10"}, writes},
        {{loops, "--", "blocks", "10"}, blocks},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.args.at(2));
        harness::Options options;
        options.args = {"--json"};
        options.args.insert(options.args.end(), c.args.begin(), c.args.end());
        harness::Outcome const outcome = harness::run(EXPLAIN_PATH, "", options);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        std::vector<support::FoldSeen> const folds = support::foldsOf(outcome.out);
        ASSERT_EQ(folds.size(), 1U) << outcome.out;
        support::FoldSeen seen = folds.front();
        seen.said = c.fold.said;
        EXPECT_EQ(seen, c.fold) << folds.front();
    }
}
