// The probe reads a stack from the chain of frames only where that gives the very frames that
// the unwinder gives: with the probe asked to check, it unwinds every stack as well, and counts
// those that the chain gave and those that differ.
#include "harness.h"
#include "probe_report.h"
#include "support.h"

#include <array>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

struct Checked {
    long stacks = -1;
    long walked = -1;
    long differ = -1;
};

// The probe's counts, from its line on standard error.
Checked checkedIn(std::string const& err)
{
    Checked checked;
    std::string const first(probe::checkedWalkFormat,
                            std::string(probe::checkedWalkFormat).find('%'));
    std::size_t const at = err.rfind(first);
    if (at != std::string::npos) {
        static_cast<void>(std::sscanf(err.c_str() + at, probe::checkedWalkFormat, &checked.stacks,
                                      &checked.walked, &checked.differ));
    }
    return checked;
}

struct Shape {
    char const* name;
    bool mostWalked; // whether the chain gives most of its stacks
};

// Each shape of stack that the fixture allocates from. A comparator that qsort calls, a signal
// handler, and the destructors that std::exit runs from a function of the program's, allocate
// under a frame of the C library, where the unwinder unwinds.
constexpr std::array<Shape, 11> shapes = {{
    {"loop", true},
    {"deep", true},
    {"qsort", false},
    {"sort", true},
    {"signal", false},
    {"threads", true},
    {"throws", true},
    {"alloca", true},
    {"function", true},
    {"inline", true},
    {"exits", false},
}};

TEST(Walks, GiveTheUnwindersStacks)
{
#if !defined(__x86_64__) && !defined(__aarch64__)
    GTEST_SKIP() << "the probe walks no chain of frames on this machine";
#endif
    if (PROGRAMS_STATIC) {
        GTEST_SKIP() << "a build linked fully static is unwound only";
    }
    long stacks = 0;
    long walked = 0;
    for (Shape const& shape : shapes) {
        SCOPED_TRACE(shape.name);
        harness::Options options = harness::allocationProbe(0, true);
        options.args = {shape.name};
        options.env.push_back(std::string(probe::checkWalkVariable) + "=1");
        harness::Outcome const outcome = harness::run(WALKS_FIXTURE_PATH, "", options);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        Checked const checked = checkedIn(outcome.err);
        EXPECT_GT(checked.stacks, 0) << outcome.err;
        EXPECT_EQ(checked.differ, 0) << outcome.err;
        EXPECT_EQ(checked.walked * 2 > checked.stacks, shape.mostWalked) << outcome.err;
        // Every stack checked is one of the report's events.
        EXPECT_EQ(checked.stacks,
                  static_cast<long>(support::allocationCounts(outcome).events.size()));
        stacks += checked.stacks;
        walked += checked.walked;
    }
    EXPECT_GT(walked * 4, stacks * 3);
}

} // namespace
