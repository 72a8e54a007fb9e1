// explain's standard input as a pipe or a socket: the program reads it itself, as in a plain run,
// so that whoever reads the same input after explain gets what a plain run leaves; every read
// of it, through descriptor 0 or a duplicate, is marked and counted, and one of a 0 opened
// elsewhere is not; and a run after the first is given what the first read.
#include "explaining.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::Contains;
using ::testing::Not;

constexpr std::string_view given = "abcdefgh";

// A run whose standard input is a pipe or a socket that holds `given`, then ends; and what a
// reader after it gets of that input.
struct Seen {
    harness::Outcome outcome;
    std::string rest;
};

Seen runOn(bool socket, std::string const& program, harness::Options options)
{
    harness::Pipe input = socket ? harness::makeSocketPipe(SOCK_STREAM) : harness::makePipe();
    EXPECT_EQ(write(input.write.get(), given.data(), given.size()),
              static_cast<ssize_t>(given.size()));
    input.write.reset();
    options.source = harness::Source::Given;
    options.inputFrom = input.read.get();
    options.timeLimit = std::chrono::seconds(120);
    Seen seen;
    seen.outcome = harness::run(program, "", options);
    std::array<char, 64> bytes{};
    for (ssize_t got = 0; (got = read(input.read.get(), bytes.data(), bytes.size())) > 0;) {
        seen.rest.append(bytes.data(), static_cast<std::size_t>(got));
    }
    return seen;
}

TEST(PipedInput, IsReadAsInAPlainRun)
{
    if (!support::callsCanBeCaught()) {
        GTEST_SKIP() << "where the probe cannot catch the reads, explain passes its input on";
    }
    std::string const source = std::string(DATA_DIR) + "/input_ways.cpp";
    struct Case {
        char const* what;
        bool socket;
        std::vector<std::string> options; // explain's, before the program
        char const* way;                  // the fixture's argument
        long long reads;                  // the read marks
        std::string note;                 // one of the run's notes, or empty
        bool marked = true;               // its reads are the probe's to catch
    };
    std::vector<Case> const cases = {
        {"a pipe", false, {}, "read", 1, ""},
        {"a socket", true, {}, "read", 1, ""},
        {"through dup(0)", false, {}, "dup", 1, ""},
        {"through dup2(0, 5)", true, {}, "dup2", 1, ""},
        {"an unbuffered FILE of a dup", false, {}, "fdopen", 3, ""},
        {"a 0 closed and opened elsewhere", false, {}, "reopened", 0, ""},
        {"nothing read", false, {}, "none", 0, ""},
        {"stepped after", false, {"--steps"}, "read", 1, ""},
        {"read by a program that it starts, stepped after",
         false,
         {"--steps"},
         "another",
         0,
         "steps left out: a program that it started may have read some of its input, which "
         "explain does not see"},
        {"recv of a socket, stepped after",
         true,
         {"--steps"},
         "recv",
         0,
         "steps left out: some of its input was read by calls that the probe does not catch",
         false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        bool const steps = !c.options.empty();
        if (steps && !support::steppable()) {
            continue;
        }
        harness::Options plainly;
        plainly.args = {c.way};
        Seen const plain = runOn(c.socket, INPUT_WAYS_PLAIN_PATH, plainly);
        ASSERT_EQ(plain.outcome.exitCode, 0) << plain.outcome.err;

        std::vector<std::string> args = {"--json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {source, "--", c.way});
        Seen const explained = runOn(c.socket, EXPLAIN_PATH, explaining::explainOptions(args));
        std::string const& json = explained.outcome.out;
        ASSERT_EQ(explained.outcome.exitCode, 0) << explained.outcome.err;
        EXPECT_EQ(explained.rest, plain.rest);
        EXPECT_EQ(support::outputOf(json), plain.outcome.out);
        EXPECT_EQ(support::lineOf(json, "end")["exitCode"].whole(), plain.outcome.exitCode);
        // Each read mark's bytes, and the count, are what the program says it read.
        auto const reads = support::ofEvent(support::marksOf(json), "read");
        long long bytes = 0;
        for (auto const& read : reads) {
            bytes += read.size;
        }
        EXPECT_EQ(static_cast<long long>(reads.size()), c.reads) << json;
        EXPECT_EQ(support::lineOf(json, "end")["totals"]["reads"].whole(), c.reads);
        std::string const& said = plain.outcome.out; // got [what it read]
        if (c.marked) {
            EXPECT_EQ(bytes, static_cast<long long>(said.rfind(']') - said.find('[') - 1)) << said;
        }
        std::vector<std::string> const notes = support::notesOf(json);
        if (c.note.empty()) {
            EXPECT_THAT(notes, Not(Contains(::testing::StartsWith("steps left out"))));
        } else {
            EXPECT_THAT(notes, Contains(c.note));
        }
        if (steps) {
            EXPECT_EQ(support::stepsOf(json).empty(), !c.note.empty());
        }
    }
}

// A comparison's second run gets what the first read of a pipe, and no more is taken from it.
TEST(PipedInput, IsGivenToAComparisonsSecondRunAsTheFirstReadIt)
{
    if (!support::callsCanBeCaught()) {
        GTEST_SKIP() << "where the probe cannot catch the reads, explain passes its input on";
    }
    std::string const source = std::string(DATA_DIR) + "/input_ways.cpp";
    harness::Options plainly;
    Seen const plain = runOn(false, INPUT_WAYS_PLAIN_PATH, plainly);
    Seen const compared = runOn(
        false, EXPLAIN_PATH, explaining::explainOptions({"--json", "--compare", source, source}));
    ASSERT_EQ(compared.outcome.exitCode, 0) << compared.outcome.err;
    EXPECT_EQ(compared.rest, plain.rest);
    EXPECT_EQ(support::outputOf(compared.outcome.out), plain.outcome.out);
    auto const reads = support::ofEvent(support::marksOf(compared.outcome.out), "read");
    ASSERT_EQ(reads.size(), 1U) << compared.outcome.out;
    EXPECT_EQ(reads[0].run, "both");
    EXPECT_EQ(reads[0].size, 3);
}

} // namespace
