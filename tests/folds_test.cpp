// A loop's marks fold where its passes are alike, also where the blocks that a line allocates
// differ in size from pass to pass: the fold says the sizes that it stands for, and counts every
// allocation and write that it stands for.
#include "harness.h"
#include "json_reader.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>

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
