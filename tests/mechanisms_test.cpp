// What the bytes of a transcript cannot show: where each program's output is flushed, and which
// copies it makes. A change that keeps the bytes but moves a flush, or adds or drops a copy,
// fails here, with a message that names the program and the mechanism.
#include "probe_report.h"
#include "support.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

using harness::Options;

// With all of its input given at once, a program writes its output in the pieces that its
// flushes make, and in no others.
TEST(Mechanism, OutputIsFlushedWhereTheProgramSays)
{
    for (auto const& program : support::programs()) {
        SCOPED_TRACE(std::string(program.name) + ": where the output is flushed");
        Options options;
        options.sink = harness::Sink::Records;
        auto const outcome = harness::run(program.path, program.inputText(), options);
        std::string const transcript = program.transcript();
        support::expectSuccess(outcome, transcript);
        EXPECT_EQ(support::shown(support::cut(transcript, program.writeEndings)),
                  support::shown(outcome.writes));
    }
}

// On a terminal C stdio writes each line as it ends, so there "\n" flushes as std::endl does:
// the lines that wait for the final flush elsewhere are written at once.
TEST(Mechanism, ATerminalGetsEachLineAsItEnds)
{
    SCOPED_TRACE("squarecall: where the output is flushed on a terminal");
    Options options;
    options.sink = harness::Sink::Terminal;
    auto const& squarecall = support::program("squarecall");
    auto const outcome = harness::run(squarecall.path, "", options);
    std::string const transcript = squarecall.transcript();
    support::expectSuccess(outcome, transcript);
    std::vector<std::string> const lineEnds = {
        "before squareByValue\n",     "squareByValue: 4\n",       "after squareByValue\n", "\n",
        "before squareByReference\n", "after squareByReference\n"};
    EXPECT_EQ(support::shown(support::cut(transcript, lineEnds)), support::shown(outcome.writes));
}

// Every program is line-buffered on a terminal: each write there ends at a line end, or where
// the program flushes mid-line (a prompt, before its read), and holds no text after a line end
// (only the line ends of the same insertion, as "\n\n" is).
TEST(Mechanism, EveryProgramIsLineBufferedOnATerminal)
{
    for (auto const& program : support::programs()) {
        SCOPED_TRACE(std::string(program.name) + ": its writes to a terminal");
        std::string const transcript = program.transcript();
        std::set<std::size_t> flushes;
        std::size_t end = 0;
        for (auto const& write : support::cut(transcript, program.writeEndings)) {
            flushes.insert(end += write.size());
        }
        Options options;
        options.sink = harness::Sink::Terminal;
        auto const outcome = harness::run(program.path, program.inputText(), options);
        support::expectSuccess(outcome, transcript);
        end = 0;
        for (auto const& write : outcome.writes) {
            end += write.size();
            std::size_t const lineEnd = write.find('\n');
            EXPECT_TRUE(write.back() == '\n' || flushes.count(end) == 1)
                << "a write ends mid-line at byte " << end << ": " << harness::visible(write);
            EXPECT_TRUE(lineEnd == std::string::npos ||
                        write.find_first_not_of('\n', lineEnd) == std::string::npos)
                << "a write holds text after a line end: " << harness::visible(write);
        }
    }
}

// Every table a program copies is one allocation per entry; a program that copies nothing
// allocates nothing; and nothing is still held when a program ends.
TEST(Mechanism, CopiesAreTheOnesTheProgramMakes)
{
    for (auto const& program : support::programs()) {
        SCOPED_TRACE(std::string(program.name) + ": the copies it makes");
        auto const outcome =
            harness::run(program.probed, program.inputText(), harness::allocationProbe());
        support::expectSuccess(outcome, program.transcript());
        auto const counts = support::allocationCounts(outcome);
        if (program.allocations >= 0) {
            EXPECT_EQ(counts.allocations, program.allocations);
            EXPECT_EQ(counts.mostLive, program.mostLive);
        }
        EXPECT_EQ(counts.liveAtExit, 0);
        // Every block is released with the size it was allocated with.
        std::multiset<std::size_t> allocated;
        std::multiset<std::size_t> released;
        for (auto const& event : counts.events) {
            (event.allocated ? allocated : released).insert(event.size);
        }
        EXPECT_EQ(allocated, released);
    }
}

// The build's list of programs and the tests' lessons name the same programs, so that no
// program is built without the suite proving its mechanism.
TEST(Build, EveryProgramHasItsLesson)
{
    EXPECT_EQ(support::builtNames(), support::lessonNames());
}

// A probe report that cannot be written fails the run, rather than pass for a run that
// allocated nothing.
TEST(Mechanism, AProbeReportThatCannotBeWrittenFailsTheRun)
{
    auto const& keyorder = support::program("keyorder");
    Options options;
    options.env = {std::string(probe::fdVariable) + "=9"}; // a descriptor the child does not have
    auto const outcome = harness::run(keyorder.probed, "", options);
    EXPECT_EQ(outcome.exitCode, 125);
}

// A static build links each program, its test build and explain with no dynamic loader at all,
// so the results above hold for those very programs, and the whole install can be copied to
// another machine; any other build links them dynamically.
TEST(Build, ProgramsAreLinkedAsConfigured)
{
    std::vector<char const*> paths = {EXPLAIN_PATH};
    for (auto const& program : support::programs()) {
        paths.insert(paths.end(), {program.path, program.probed});
    }
    for (char const* path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(harness::dynamicallyLinked(path), !PROGRAMS_STATIC);
    }
}

} // namespace
