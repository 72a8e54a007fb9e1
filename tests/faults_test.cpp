// Faults a run can meet, one table each: memory that runs out, and failures that come together.
// However a run ends, it never ends by a signal, everything it wrote reaches standard output,
// and standard error says in one line each what went wrong.
#include "support.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using harness::Options;

// When allocation N fails, the program says "memory exhausted" and exits with 1, and what it had
// written before reaches standard output. N runs over every allocation that the probe counts in
// a run of the program under the standard library in use.
TEST(Fault, MemoryExhaustedAtAnyAllocation)
{
    std::string const keyorder = support::expectedFile("keyorder.expected");
    struct Case {
        char const* name;
        char const* probed;
        char const* input;
        // Checks what reached standard output when allocation `n` failed.
        std::function<void(std::string const& out, long n)> expectOutput;
    };
    std::vector<Case> const cases = {
        // The script stops at the step that failed: an insert or the copy m2 (1-8), or the
        // copy for the first listing (9-12), the third (13, 14) or the fifth (15, 16).
        {"keyorder", KEYORDER_PROBED_PATH, nullptr,
         [&](std::string const& out, long n) {
             std::size_t const written = n <= 8 ? 0 : n <= 12 ? 87 : n <= 14 ? 225 : 333;
             EXPECT_EQ(harness::visible(keyorder.substr(0, written)), harness::visible(out));
         }},
        // The stream turns the failure into a failed read of a double, and the script runs on
        // with the layout kept, the characters left unread.
        {"maxthree", MAXTHREE_PROBED_PATH, "maxthree.input",
         [](std::string const& out, long /*n*/) {
             std::string const before = "Input three integer values: The maximum integer value "
                                        "is: 12\n\nInput three double values: The maximum double "
                                        "value is: ";
             std::string const after =
                 std::string("\n\nInput three characters: The maximum character value is: ") +
                 '\0' + "\n";
             EXPECT_EQ(harness::visible(out.substr(0, before.size())), harness::visible(before));
             EXPECT_GE(out.size(), before.size() + after.size());
             EXPECT_EQ(harness::visible(out.substr(out.size() - after.size())),
                       harness::visible(after));
         }},
        // Neither allocates at all, so there is nothing here to fail.
        {"scopetour", SCOPETOUR_PROBED_PATH, nullptr, nullptr},
        {"squarecall", SQUARECALL_PROBED_PATH, nullptr, nullptr},
    };
    for (auto const& c : cases) {
        std::string const input = c.input == nullptr ? "" : support::expectedFile(c.input);
        long const allocations =
            support::allocationCounts(harness::run(c.probed, input, harness::allocationProbe()))
                .allocations;
        for (long n = 1; n <= allocations; ++n) {
            SCOPED_TRACE(std::string(c.name) + " with allocation " + std::to_string(n) +
                         " failing");
            auto const outcome = harness::run(c.probed, input, harness::allocationProbe(n));
            c.expectOutput(outcome.out, n);
            EXPECT_EQ(outcome.err, std::string(c.name) + ": memory exhausted\n");
            EXPECT_EQ(outcome.exitCode, 1);
            EXPECT_EQ(outcome.signal, 0);
        }
    }
}

// When the output is lost as well, the write error is reported first, then what else failed.
TEST(Fault, WriteErrorComesFirst)
{
    struct Case {
        char const* what;
        char const* program;
        char const* input;
        long failAt; // the allocation that fails, or 0 for none
        char const* err;
    };
    std::vector<Case> const cases = {
        {"keyorder out of memory", KEYORDER_PROBED_PATH, "", 9,
         "keyorder: write error\nkeyorder: memory exhausted\n"},
        {"maxthree given bad input", MAXTHREE_PROBED_PATH, "1 x", 0,
         "maxthree: write error\nmaxthree: the second integer is not a number\n"},
        {"maxthree short of input", MAXTHREE_PROBED_PATH, "1 2 3 4", 0,
         "maxthree: write error\nmaxthree: input ended before the second double\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Options options = harness::allocationProbe(c.failAt);
        options.sink = harness::Sink::DevFull;
        auto const outcome = harness::run(c.program, c.input, options);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.signal, 0);
    }
}

} // namespace
