// Faults a run can meet, one table each: memory that runs out, and failures that come together.
// However a run ends, it never ends by a signal, everything it wrote reaches standard output,
// and standard error says in one line each what went wrong.
#include "support.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using harness::Options;

// The byte of standard output at which each allocation of a run was asked for, in order, as the
// probe reports it from a run on a regular file.
std::vector<std::size_t> allocationBytes(support::Program const& program)
{
    Options options = harness::allocationProbe();
    options.sink = harness::Sink::File;
    auto const outcome = harness::run(program.probed, program.inputText(), options);
    std::vector<std::size_t> bytes;
    for (auto const& event : support::allocationCounts(outcome).events) {
        if (event.allocated) {
            EXPECT_GE(event.written, 0)
                << "the probe cannot tell where " << program.name << " allocated";
            bytes.push_back(static_cast<std::size_t>(event.written));
        }
    }
    return bytes;
}

// When allocation N fails, the program stops there: what reaches standard output is exactly its
// transcript up to the byte at which allocation N was asked for, then "memory exhausted" follows,
// with status 1, and the program ends as a program does, its exit handlers run: allocation N was
// the last that it asked for, as the probe reports at exit. N runs over every allocation that a
// run of the program makes under the standard library in use; a program that allocates nothing
// has nothing here to fail.
TEST(Fault, MemoryExhaustedAtAnyAllocation)
{
    for (auto const& program : support::programs()) {
        std::string const transcript = program.transcript();
        std::vector<std::size_t> const bytes = allocationBytes(program);
        for (std::size_t n = 1; n <= bytes.size(); ++n) {
            SCOPED_TRACE(std::string(program.name) + " with allocation " + std::to_string(n) +
                         " failing, asked for at byte " + std::to_string(bytes[n - 1]));
            auto const outcome = harness::run(program.probed, program.inputText(),
                                              harness::allocationProbe(static_cast<long>(n)));
            support::expectFailure(outcome,
                                   {transcript.substr(0, bytes[n - 1]),
                                    std::string(program.name) + ": memory exhausted\n", 1});
            EXPECT_EQ(support::allocationCounts(outcome).allocations, static_cast<long>(n));
        }
    }
}

// Memory that really runs out, for the C and C++ libraries as much as for the program: malloc
// fails from call N on, for each N up to the calls that a run makes. The run never aborts: it
// ends as ever, or it keeps what it wrote and says "memory exhausted", with status 1. The calls
// that the C library makes for its own start-up, before anything of the program's runs, are
// left out: the static C library cannot start without them.
TEST(Fault, MemoryRunningOutForGoodNeverAborts)
{
    if (!MALLOC_FAILER) {
        GTEST_SKIP() << "the sanitizers' own malloc cannot be made to fail";
    }
    for (auto const& program : support::programs()) {
        std::string const transcript = program.transcript();
        auto const [calls, beforeStart] = harness::mallocCalls(
            harness::run(program.mallocFailBuild, program.inputText(), harness::failingMalloc())
                .report);
        if (!PROGRAMS_STATIC) {
            EXPECT_EQ(beforeStart, 0) << "the dynamic C library allocates before the program";
        }
        for (long n = beforeStart + 1; n <= calls; ++n) {
            SCOPED_TRACE(std::string(program.name) + " with malloc failing from call " +
                         std::to_string(n) + " of " + std::to_string(calls));
            auto const outcome = harness::run(program.mallocFailBuild, program.inputText(),
                                              harness::failingMalloc(n));
            if (outcome.exitCode == 0) {
                support::expectSuccess(outcome, transcript);
            } else {
                support::expectFailure(outcome,
                                       {transcript.substr(0, outcome.out.size()),
                                        std::string(program.name) + ": memory exhausted\n", 1});
            }
        }
    }
}

// When the output is lost as well, the write error is reported first, then what else failed:
// memory that runs out at the first allocation that comes after some output, in every program
// whose run has one, and bad or short input.
TEST(Fault, WriteErrorComesFirst)
{
    struct Case {
        std::string what;
        char const* program;
        std::string input;
        long failAt; // the allocation that fails, or 0 for none
        std::string err;
    };
    std::vector<Case> cases = {
        {"maxthree given bad input", support::program("maxthree").probed, "1 x", 0,
         "maxthree: write error\nmaxthree: the second integer is not a number\n"},
        {"maxthree short of input", support::program("maxthree").probed, "1 2 3 4", 0,
         "maxthree: write error\nmaxthree: input ended before the second double\n"},
    };
    for (auto const& program : support::programs()) {
        std::vector<std::size_t> const bytes = allocationBytes(program);
        for (std::size_t n = 1; n <= bytes.size(); ++n) {
            if (bytes[n - 1] > 0) {
                cases.push_back({std::string(program.name) + " out of memory at allocation " +
                                     std::to_string(n),
                                 program.probed, program.inputText(), static_cast<long>(n),
                                 std::string(program.name) + ": write error\n" + program.name +
                                     ": memory exhausted\n"});
                break;
            }
        }
    }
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
