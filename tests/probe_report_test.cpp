// The probe's report as its reader gets it from many processes at once.
#include "harness.h"
#include "support.h"

#include <chrono>
#include <string>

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

} // namespace
