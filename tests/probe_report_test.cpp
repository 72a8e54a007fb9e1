// The probe's report as its reader gets it from many processes at once and from a child forked
// in the middle of it, and the sizes of the releases that it reports.
#include "harness.h"
#include "support.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// However many processes send their batches at once, each line of the report comes whole and
// apart from every other process's: every event of every child is read, none cut or mixed.
// With stacks, the lines are long and the batches fill sooner.
TEST(ProbeReport, ComesWholeFromManyProcessesAtOnce)
{
    struct Case {
        int children;
        int each;
        bool stacks;
    };
    for (Case const& c : {Case{50, 4000, false}, Case{30, 3000, true}, Case{2, 60000, true}}) {
        SCOPED_TRACE(std::to_string(c.children) + " children, " + std::to_string(c.each) +
                     (c.stacks ? " events each, with stacks" : " events each"));
        harness::Options options = harness::allocationProbe(0, c.stacks);
        options.args = {std::to_string(c.children), std::to_string(c.each)};
        options.timeLimit = std::chrono::seconds(120);
        auto const outcome = harness::run(MANY_REPORTS_PATH, "", options);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(outcome.out, std::to_string(c.children) + " children ended\n");
        harness::ProbeReport const report = support::allocationCounts(outcome);
        EXPECT_EQ(report.forkedChildren, static_cast<std::size_t>(c.children));
        EXPECT_EQ(report.forkedAllocations, static_cast<long>(c.children) * c.each);
    }
}

// A child forked by a signal handler that interrupted its thread's report, even where the probe
// does not know the handler to hold signals back for it, never waits for the lock that its parent
// held as it forked: each child reports its own allocation once, and none of its parent's lines.
TEST(ProbeReport, ComesWholeFromAChildForkedInTheMiddleOfAReport)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "a fork from a handler that interrupts the sanitizer's own allocator leaves "
                    "its lock held in the child";
#endif
    constexpr int children = 300;
    harness::Options options = harness::allocationProbe();
    options.args = {std::to_string(children)};
    options.timeLimit = std::chrono::seconds(60);
    auto const outcome = harness::run(HANDLER_FORKS_PATH, "", options);
    ASSERT_FALSE(outcome.timedOut) << "a forked child waited for good";
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, std::to_string(children) + " children ended\n");
    harness::ProbeReport const report = support::allocationCounts(outcome);
    EXPECT_EQ(report.forkedChildren, static_cast<std::size_t>(children));
    EXPECT_EQ(report.forkedAllocations, children);
    EXPECT_EQ(report.allocationsSeen - report.forkedAllocations, report.allocations);
}

// A release by the other form of delete than its block's new reports the size that the block
// was allocated with, whatever size a sized delete is handed, and says which form it was; a
// release by the matching form reports the size it is handed, which is the block's.
TEST(ProbeReport, ReleasesByTheOtherFormReportTheBlocksSize)
{
    auto const outcome = harness::run(MISMATCHED_PATH, "", harness::allocationProbe());
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    harness::ProbeReport const report = support::allocationCounts(outcome);
    // The program's blocks, in the order they are made: each released before the next is made.
    struct Released {
        std::size_t size;
        harness::Mismatch mismatch;
    };
    std::vector<Released> const expected = {
        {4 * sizeof(int), harness::Mismatch::DeleteOfArray},
        {sizeof(int), harness::Mismatch::ArrayDeleteOfSingle},
        {0, harness::Mismatch::DeleteOfArray}, // two of 64 bytes, with new[]'s count, if any
        {64, harness::Mismatch::ArrayDeleteOfSingle},
        {sizeof(int), harness::Mismatch::None},
        {3 * sizeof(int), harness::Mismatch::None},
        {5 * sizeof(int), harness::Mismatch::None},
    };
    std::vector<std::pair<harness::ProbeEvent, harness::ProbeEvent>> pairs;
    for (std::size_t k = 0; k + 1 < report.events.size() && pairs.size() < expected.size(); ++k) {
        if (report.events[k].allocated && !report.events[k + 1].allocated) {
            pairs.emplace_back(report.events[k], report.events[k + 1]);
            ++k;
        }
    }
    ASSERT_EQ(pairs.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE("block " + std::to_string(k + 1));
        auto const& [allocation, release] = pairs[k];
        if (expected[k].size != 0) {
            EXPECT_EQ(allocation.size, expected[k].size);
        } else {
            EXPECT_GE(allocation.size, 2U * 64U);
        }
        EXPECT_EQ(release.size, allocation.size);
        EXPECT_EQ(release.mismatch, expected[k].mismatch);
    }
}

} // namespace
