// The rules that every program with a fixed transcript keeps (for maxthree, the transcript of
// its sample input): the transcript byte for byte whatever the command line or unused input,
// and lost output reported rather than hidden.
#include "support.h"

#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using harness::Options;
using harness::Sink;

// How many bytes a file fills up at in WriteError.OutputCutShortPartWay, besides one byte short
// of the whole transcript.
constexpr std::size_t fileLimit = 100;

// Each program writes its transcript, nothing on standard error, and exits with 0.
TEST(Transcript, IsWrittenExactly)
{
    for (auto const& program : support::programs()) {
        SCOPED_TRACE(program.name);
        support::expectSuccess(harness::run(program.path, program.inputText()),
                               program.transcript());
    }
}

// No program reads its command line.
TEST(Transcript, ArgumentsChangeNothing)
{
    std::vector<std::vector<std::string>> const argumentLists = {
        {"--help"},
        {"-", "Alpha", "100"},
        {""},
    };
    for (auto const& program : support::programs()) {
        for (auto const& args : argumentLists) {
            SCOPED_TRACE(std::string(program.name) + " with " + args.front());
            Options options;
            options.args = args;
            support::expectSuccess(harness::run(program.path, program.inputText(), options),
                                   program.transcript());
        }
    }
}

// A program that reads nothing ignores whatever waits on its standard input, even more than a
// pipe holds.
TEST(Transcript, UnreadInputChangesNothing)
{
    std::vector<std::string> const inputs = {
        "Alpha 100\nBeta 200\n",
        std::string("\0\xff no line end", 14),
        std::string(200000, 'x'),
    };
    for (auto const& program : support::programs()) {
        if (program.input != nullptr) { // it reads its input
            continue;
        }
        for (auto const& input : inputs) {
            SCOPED_TRACE(std::string(program.name) + " given " + std::to_string(input.size()) +
                         " bytes");
            support::expectSuccess(harness::run(program.path, input), program.transcript());
        }
    }
}

// Output that cannot be written is reported in one line on standard error, with status 1. The
// system's reason is lost here, since an earlier flush than the last one already failed. With
// SIGPIPE at its default, a reader that has gone ends the program by that signal, silently, as
// it ends any Unix tool.
TEST(WriteError, IsReported)
{
    struct Case {
        char const* what;
        Sink sink;
        std::vector<int> ignored; // the signals the program starts with ignored
        int signal;               // the signal that ends it, or 0: it reports the error
    };
    std::vector<Case> const cases = {
        {"/dev/full", Sink::DevFull, {}, 0},
        {"closed standard output", Sink::Closed, {}, 0},
        {"reader gone, SIGPIPE ignored", Sink::ReaderGone, {SIGPIPE}, 0},
        {"reader gone", Sink::ReaderGone, {}, SIGPIPE},
    };
    for (auto const& program : support::programs()) {
        for (auto const& c : cases) {
            SCOPED_TRACE(std::string(program.name) + " to " + c.what);
            Options options;
            options.sink = c.sink;
            options.ignoredSignals = c.ignored;
            auto const outcome = harness::run(program.path, program.inputText(), options);
            EXPECT_EQ(outcome.signal, c.signal);
            EXPECT_EQ(outcome.err, c.signal == 0 ? std::string(program.name) + ": write error\n"
                                                 : std::string());
            EXPECT_EQ(outcome.exitCode, c.signal == 0 ? 1 : -1);
            EXPECT_FALSE(outcome.timedOut);
        }
    }
}

// On a terminal C stdio writes each line itself, and a write that fails there may lose the line
// without the stream knowing: the loss is reported all the same, whichever write is the first to
// fail, from before the program starts (the terminal is gone) to its last write.
TEST(WriteError, IsReportedOnATerminal)
{
    for (auto const& program : support::programs()) {
        Options options;
        options.sink = Sink::Terminal;
        long const writes = static_cast<long>(
            harness::run(program.path, program.inputText(), options).writes.size());
        for (long after = 0; after < writes; ++after) {
            SCOPED_TRACE(std::string(program.name) + " to a terminal that hangs up after " +
                         std::to_string(after) + " of its " + std::to_string(writes) + " writes");
            options.failWritesAfter = after;
            auto const outcome = harness::run(program.path, program.inputText(), options);
            EXPECT_EQ(outcome.writes.size(), after);
            EXPECT_EQ(outcome.err, std::string(program.name) + ": write error\n");
            EXPECT_EQ(outcome.exitCode, 1);
            EXPECT_EQ(outcome.signal, 0);
        }
    }
}

// A file that fills up part-way keeps what fit, and the loss is reported. The reason is given
// when the final flush is the one that failed; when an earlier one failed, it is lost. Which
// write fails follows from where the program flushes: a file one byte short of the transcript
// fails the last write, for most programs the std::endl of their last line.
TEST(WriteError, OutputCutShortPartWay)
{
    for (auto const& program : support::programs()) {
        std::string const transcript = program.transcript();
        std::vector<std::string> const writes = support::cut(transcript, program.writeEndings);
        for (std::size_t const limit : {fileLimit, transcript.size() - 1}) {
            if (limit >= transcript.size()) {
                continue; // the whole transcript fits
            }
            std::size_t failing = 0; // the write that reaches past the limit
            for (std::size_t end = writes.front().size(); end <= limit;
                 end += writes[++failing].size()) {
            }
            bool const finalFlush = failing == program.writeEndings.size();
            SCOPED_TRACE(std::string(program.name) + " to a file full at " + std::to_string(limit) +
                         " bytes: write " + std::to_string(failing + 1) + " fails, " +
                         (finalFlush ? "the final flush" : "a flush of the script's own"));
            Options options;
            options.sink = Sink::LimitedFile;
            options.fileLimit = limit;
            auto const outcome = harness::run(program.path, program.inputText(), options);
            EXPECT_EQ(harness::visible(transcript.substr(0, limit)), harness::visible(outcome.out));
            EXPECT_EQ(outcome.err, std::string(program.name) + ": write error" +
                                       (finalFlush ? ": File too large" : "") + "\n");
            EXPECT_EQ(outcome.exitCode, 1);
        }
    }
}

} // namespace
