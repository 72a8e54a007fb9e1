// The allocation probe in a run: the sizes that it reports and the requests that it refuses, its
// report whole however slowly it is read, the calls that it stands in for, what it sends past the
// bounds of its reader, and a call caught while it reports, made without waiting.
#include "harness.h"
#include "probe_report.h"
#include "support.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

// A release reports the size that the library hands to a sized delete, so that comparing it
// with the size allocated checks the library, not the probe's own bookkeeping.
TEST(Probe, ReportsTheSizeThatADeleteIsHanded)
{
    auto const outcome = harness::run(PROBE_FIXTURE_PATH, "", harness::allocationProbe());
    auto const report = support::allocationCounts(outcome);
    ASSERT_EQ(report.events.size(), 2U);
    EXPECT_TRUE(report.events[0].allocated);
    EXPECT_EQ(report.events[0].size, 24U);
    EXPECT_FALSE(report.events[1].allocated);
    EXPECT_EQ(report.events[1].size, 40U);
}

// A request too large to have is refused as the library's own operator new refuses it, with
// std::bad_alloc, plain or aligned, and never answered with a smaller block.
TEST(Probe, RefusesARequestTooLargeToHave)
{
    harness::Options options = harness::allocationProbe();
    options.args = {"huge"};
    auto const outcome = harness::run(PROBE_FIXTURE_PATH, "", options);
    EXPECT_EQ(outcome.out, "refused\nrefused\nrefused\nrefused\n");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_TRUE(support::allocationCounts(outcome).events.empty());
}

// A report that its reader takes slowly reaches it whole: a write of the report that takes only
// part of a batch, then is interrupted by the signal by which the probe is asked where the
// program is, goes on with the rest, and the program ends as ever, its totals last.
TEST(Probe, ReportsWholeThroughWritesCutShortAndInterrupted)
{
    std::array<int, 2> ends{};
    ASSERT_EQ(pipe2(ends.data(), O_CLOEXEC), 0);
    harness::Fd const reading(ends[0]);
    harness::Fd writing(ends[1]);
    // One page: each write of a batch fills it, then waits for room.
    int const capacity = fcntl(writing.get(), F_SETPIPE_SZ, 1);
    ASSERT_GT(capacity, 0);
    constexpr int reportAt = 3;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writing.get(), reportAt);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env = {std::string(probe::fdVariable) + "=" +
                                    std::to_string(reportAt)};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        env.emplace_back(*entry);
    }
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> command = harness::commandFor(PROBE_FIXTURE_PATH);
    command.emplace_back("many");
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (std::string& part : command) {
        argv.push_back(part.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawnp(&child, argv.front(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    writing.reset();

    std::string report;
    std::string piece(static_cast<std::size_t>(capacity), '\0');
    auto const take = [&](std::size_t most) {
        ssize_t const got = read(reading.get(), piece.data(), std::min(most, piece.size()));
        if (got > 0) {
            report.append(piece.data(), static_cast<std::size_t>(got));
        }
        return got;
    };
    // Full, with the probe's write waiting for room for the rest of its batch; or the child has
    // ended.
    auto const untilFull = [&] {
        auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int queued = 0;
        siginfo_t ended{};
        while (std::chrono::steady_clock::now() < until &&
               ioctl(reading.get(), FIONREAD, &queued) == 0 && queued < capacity &&
               waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               ended.si_pid == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return queued >= capacity;
    };
    int interrupted = 0;
    for (int round = 0; round < 10; ++round) {
        take(piece.size()); // room for part of the batch that waits, which the write takes
        if (!untilFull()) {
            break;
        }
        kill(child, SIGRTMIN + 5);
        ++interrupted;
    }
    EXPECT_GT(interrupted, 0) << "the report never filled the pipe";
    while (take(piece.size()) > 0) {
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    harness::ProbeReport const counted = harness::probeReport(report);
    EXPECT_TRUE(counted.complete);
    EXPECT_EQ(counted.allocations, 20000);
    EXPECT_EQ(counted.allocationsSeen, 20000);
    EXPECT_EQ(counted.liveAtExit, 0);
}

// The probe stands in for the C library's calls that start a process and those that end one
// without the totals, in a build linked fully static as in any other: the forked child's events
// are reported as its own, the child being the same program and no other, and the _exit is
// reported, with what _exit left in C stdio's buffer; and a handler that the program sets for
// the signal by which the probe catches the calls is the program's, read back as it set it.
TEST(Probe, StandsInForTheCallsThatStartAndEndAProcess)
{
    harness::Options options = harness::allocationProbe(0, false, true);
    options.args = {"ends"};
    auto const outcome = harness::run(PROBE_FIXTURE_PATH, "", options);
    EXPECT_EQ(outcome.out, "kept\n");
    EXPECT_EQ(outcome.exitCode, 3);
    harness::ProbeReport const report = harness::probeReport(outcome.report);
    EXPECT_FALSE(report.startedOthers);
    ASSERT_EQ(report.events.size(), 2U) << harness::visible(outcome.report);
    for (harness::ProbeEvent const& event : report.events) {
        EXPECT_GT(event.process, 0);
        EXPECT_EQ(event.process, report.events.front().process);
    }
    EXPECT_EQ(report.forkedAllocations, 1);
    EXPECT_EQ(report.lastLive, 0);
    ASSERT_TRUE(report.ending.has_value()) << harness::visible(outcome.report);
    EXPECT_EQ(report.ending->how, -1);
    EXPECT_EQ(report.ending->unwritten, 4);
    EXPECT_EQ(report.catching != 0, support::callsCanBeCaught());
}

// Past the bounds of what its reader keeps, the probe sends no line of an event or a call, only
// their counts: the reader, given the same bounds, reads from it what it reads from a report of
// every line, the events and calls that it keeps with their stacks, and the counts of the rest.
TEST(Probe, SendsOnlyTheCountsPastTheBoundsOfItsReader)
{
    auto const& keyorder = support::program("keyorder");
    harness::Options const asked = harness::allocationProbe(0, true, true);
    auto const whole = harness::run(keyorder.probed, "", asked);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    struct Bound {
        std::size_t atMost;
        std::size_t bytes;
    };
    std::vector<Bound> bounds = {{5, 100000}, {1, 1}};
    if (support::callsCanBeCaught()) { // the bytes of the writes, which the caught calls tell
        bounds.insert(bounds.end(), {{100000, 200}, {12, 87}});
    }
    for (Bound const bound : bounds) {
        SCOPED_TRACE(std::to_string(bound.atMost) + " " + std::to_string(bound.bytes));
        harness::Options options = asked;
        options.env.push_back(std::string(probe::stacksAtMostVariable) + "=" +
                              std::to_string(bound.atMost));
        options.env.push_back(std::string(probe::stacksUntilVariable) + "=" +
                              std::to_string(bound.bytes));
        auto const bounded = harness::run(keyorder.probed, "", options);
        ASSERT_EQ(bounded.exitCode, 0) << bounded.err;
        harness::ProbeReader all({bound.atMost, bound.bytes});
        all.add(whole.report);
        harness::ProbeReport const expected = all.finish();
        harness::ProbeReader counted({bound.atMost, bound.bytes});
        counted.add(bounded.report);
        harness::ProbeReport const read = counted.finish();
        ASSERT_GT(expected.leftOut, 0U) << "the bound leaves something out";
        EXPECT_THAT(bounded.report, HasSubstr("\npast "));
        std::size_t sent = 0;
        for (std::string_view rest = bounded.report; !rest.empty();) {
            std::string_view const line = rest.substr(0, rest.find('\n'));
            rest.remove_prefix(std::min(rest.size(), line.size() + 1));
            bool const eventOrCall = line.rfind("+ ", 0) == 0 || line.rfind("- ", 0) == 0 ||
                                     line.rfind("w ", 0) == 0 || line.rfind("r ", 0) == 0;
            sent += eventOrCall ? 1U : 0U;
        }
        EXPECT_EQ(sent, read.events.size() + read.calls.size()) << "nothing sent past the bounds";
        EXPECT_EQ(read.events.size(), expected.events.size());
        EXPECT_EQ(read.calls.size(), expected.calls.size());
        EXPECT_EQ(read.leftOut, expected.leftOut);
        EXPECT_EQ(read.writesLeftOut, expected.writesLeftOut);
        EXPECT_EQ(read.bytesLeftOut, expected.bytesLeftOut);
        EXPECT_EQ(read.readsLeftOut, expected.readsLeftOut);
        EXPECT_EQ(read.leftOutByCount, expected.leftOutByCount);
        EXPECT_EQ(read.allocationsSeen, expected.allocationsSeen);
        EXPECT_EQ(read.mostLiveSeen, expected.mostLiveSeen);
        EXPECT_EQ(read.lastLive, expected.lastLive);
        EXPECT_EQ(read.allocations, expected.allocations);
        EXPECT_TRUE(read.complete);
        EXPECT_GE(read.detailUntil, 0);
        for (std::size_t i = 0; i < read.events.size() && i < expected.events.size(); ++i) {
            EXPECT_EQ(read.events[i].size, expected.events[i].size);
            EXPECT_EQ(read.events[i].live, expected.events[i].live);
            ASSERT_GE(read.events[i].stack, 0);
            EXPECT_EQ(read.stacks.at(static_cast<std::size_t>(read.events[i].stack)),
                      expected.stacks.at(static_cast<std::size_t>(expected.events[i].stack)));
        }
        for (std::size_t i = 0; i < read.calls.size() && i < expected.calls.size(); ++i) {
            EXPECT_EQ(read.calls[i].result, expected.calls[i].result);
        }
    }
}

// A call that the probe catches while its own thread reports, as the probe's own write of its
// report to standard output is, is made and kept to be reported after; one beyond what the probe
// keeps is counted as missed: the run never waits for itself.
TEST(Probe, MakesACallCaughtWhileItReportsWithoutWaiting)
{
    auto const& keyorder = support::program("keyorder");
    if (!support::callsCanBeCaught()) {
        GTEST_SKIP() << "the probe catches the calls where the machine lets it";
    }
    harness::Options options;
    options.env = {std::string(probe::fdVariable) + "=1", std::string(probe::callsVariable) + "=1"};
    auto const outcome = harness::run(keyorder.probed, "", options);
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.out.rfind("calls ", 0), 0U) << outcome.out;
    EXPECT_THAT(outcome.out, HasSubstr("\nmissed "));
    EXPECT_THAT(outcome.out, HasSubstr("\nw 41 ")) << "the program's own first write";
}

} // namespace
