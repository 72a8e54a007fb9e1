// The ladder of ways to watch a run, on each kind of machine: the way that a run is watched with
// first, and each way after it where the one before could not see the run, to the last; what
// each leaves out, as the heading says it, and how the heading says each run after the first.
#include "ways.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string const noAddr2line = "addr2line is not on the PATH (Debian package binutils)";
std::string const lines = "causes and source lines left out: ";
std::string const incomplete = "strace did not trace every write";
std::string const noStrace = "strace is not on the PATH (Debian package strace)";
std::string const emulator = "causes and source lines of writes and reads left out: strace sees "
                             "the emulator's stacks";

// One way in a ladder: how the heading says its run (empty for the first), what it leaves out,
// and whether it names the lines of the stacks it has.
struct Step {
    Way way;
    std::string how;
    std::string leftOut;
    bool lines;
};

Abilities machine(bool emulated, bool randomised, bool strace, bool addr2line)
{
    Abilities here;
    here.emulated = emulated;
    here.randomised = randomised;
    here.strace = strace;
    here.addr2line = addr2line ? "/usr/bin/addr2line" : "";
    here.noAddr2line = addr2line ? "" : noAddr2line;
    return here;
}

TEST(Ways, FollowOneAnotherAsTheMachineLets)
{
    struct Case {
        char const* what;
        Abilities here;
        bool terminal;
        std::vector<Step> ladder;
    };
    std::vector<Case> const cases = {
        {"everything",
         machine(false, true, true, true),
         false,
         {{Way::Probe, "", "", true},
          {Way::Stacks, " under strace", "", true},
          {Way::Calls, " under strace without stacks", lines + incomplete, false},
          {Way::Nothing, " without strace", "reads, " + lines + incomplete, false}}},
        {"everything, on a terminal",
         machine(false, true, true, true),
         true,
         {{Way::Probe, "", "", true},
          {Way::Stacks, " under strace", "", true},
          {Way::Calls, " under strace without stacks", lines + incomplete, false}}},
        {"no strace",
         machine(false, true, false, true),
         false,
         {{Way::Probe, "", "", true},
          {Way::Nothing, " without strace", "reads, " + lines + noStrace, false}}},
        {"no strace, on a terminal, which the last way says needs it",
         machine(false, true, false, true),
         true,
         {{Way::Probe, "", "", true},
          {Way::Nothing, " without strace", "reads, " + lines + noStrace, false}}},
        {"no addr2line",
         machine(false, true, true, false),
         false,
         {{Way::Probe, "", lines + noAddr2line, false},
          {Way::Calls, " under strace", lines + noAddr2line, false},
          {Way::Nothing, " without strace", "reads, " + lines + incomplete, false}}},
        {"addresses that are not randomised",
         machine(false, false, true, true),
         false,
         {{Way::Stacks, "", "", true},
          {Way::Calls, " under strace without stacks", lines + incomplete, false},
          {Way::Nothing, " without strace", "reads, " + lines + incomplete, false}}},
        {"an emulator",
         machine(true, true, true, true),
         false,
         {{Way::Calls, "", emulator, true},
          {Way::Nothing, " without strace", "reads, " + lines + incomplete, false}}},
        {"an emulator, on a terminal",
         machine(true, true, true, true),
         true,
         {{Way::Calls, "", emulator, true}}},
        {"an emulator without addr2line",
         machine(true, true, true, false),
         false,
         {{Way::Calls, "", lines + noAddr2line, false},
          {Way::Nothing, " without strace", "reads, " + lines + incomplete, false}}},
        {"an emulator without strace",
         machine(true, true, false, true),
         false,
         {{Way::Nothing, "", "reads, " + lines + noStrace, false}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Step> ladder;
        Sight seen = firstSight(c.here);
        ladder.push_back({seen.way, "", seen.leftOut, !seen.addr2line.empty()});
        while (std::optional<Again> const next = nextSight(seen, c.terminal, c.here)) {
            ASSERT_LT(ladder.size(), 4U) << "a way came twice";
            seen = next->sight;
            ladder.push_back({seen.way, next->how, seen.leftOut, !seen.addr2line.empty()});
        }
        ASSERT_EQ(ladder.size(), c.ladder.size());
        for (std::size_t i = 0; i < ladder.size(); ++i) {
            SCOPED_TRACE("way " + std::to_string(i));
            EXPECT_EQ(ladder[i].way, c.ladder[i].way);
            EXPECT_EQ(ladder[i].how, c.ladder[i].how);
            EXPECT_EQ(ladder[i].leftOut, c.ladder[i].leftOut);
            EXPECT_EQ(ladder[i].lines, c.ladder[i].lines);
        }
    }
}

// What strace records and what the probe catches, way by way.
TEST(Ways, EachRecordsWhatItSees)
{
    EXPECT_TRUE(rungOf(Way::Probe).caught);
    EXPECT_EQ(rungOf(Way::Probe).trace, harness::Trace::None);
    EXPECT_EQ(rungOf(Way::Stacks).trace, harness::Trace::Stacks);
    EXPECT_EQ(rungOf(Way::Calls).trace, harness::Trace::Calls);
    EXPECT_EQ(rungOf(Way::Nothing).trace, harness::Trace::None);
    for (Way const way : {Way::Stacks, Way::Calls, Way::Nothing}) {
        EXPECT_FALSE(rungOf(way).caught);
    }
}

} // namespace
