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
using harness::Sigpipe;
using harness::Sink;

// How many bytes a file fills up at in WriteError.OutputCutShortPartWay, besides one byte short
// of the whole transcript.
constexpr std::size_t fileLimit = 100;

struct Program {
    char const* name;
    char const* path;
    char const* input;    // the file of standard input for its run, or nullptr when it reads none
    char const* cutShort; // its error line when its output file fills up part-way
};

std::vector<Program> const programs = {
    {"keyorder", KEYORDER_PATH, nullptr, "keyorder: write error\n"},
    {"maxthree", MAXTHREE_PATH, "maxthree.input", "maxthree: write error\n"},
    {"scopetour", SCOPETOUR_PATH, nullptr, "scopetour: write error\n"},
    // Its last two lines wait for the final flush, so that flush is the one that fails.
    {"squarecall", SQUARECALL_PATH, nullptr, "squarecall: write error: File too large\n"},
};

std::string inputOf(Program const& program)
{
    return program.input == nullptr ? "" : support::expectedFile(program.input);
}

std::string transcriptOf(Program const& program)
{
    return support::expectedFile(std::string(program.name) + ".expected");
}

// Each program writes its transcript, nothing on standard error, and exits with 0.
TEST(Transcript, IsWrittenExactly)
{
    for (auto const& program : programs) {
        SCOPED_TRACE(program.name);
        support::expectSuccess(harness::run(program.path, inputOf(program)), transcriptOf(program));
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
    for (auto const& program : programs) {
        for (auto const& args : argumentLists) {
            SCOPED_TRACE(std::string(program.name) + " with " + args.front());
            Options options;
            options.args = args;
            support::expectSuccess(harness::run(program.path, inputOf(program), options),
                                   transcriptOf(program));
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
    for (auto const& program : programs) {
        if (program.input != nullptr) {
            continue;
        }
        for (auto const& input : inputs) {
            SCOPED_TRACE(std::string(program.name) + " given " + std::to_string(input.size()) +
                         " bytes");
            support::expectSuccess(harness::run(program.path, input), transcriptOf(program));
        }
    }
}

// Output that cannot be written is reported in one line on standard error, with status 1. The
// system's reason is lost here, since an earlier flush than the last one already failed.
TEST(WriteError, IsReported)
{
    struct Case {
        char const* what;
        Sink sink;
        Sigpipe sigpipe;
    };
    std::vector<Case> const cases = {
        {"/dev/full", Sink::DevFull, Sigpipe::Default},
        {"closed standard output", Sink::Closed, Sigpipe::Default},
        {"reader gone, SIGPIPE ignored", Sink::ReaderGone, Sigpipe::Ignored},
    };
    for (auto const& program : programs) {
        for (auto const& c : cases) {
            SCOPED_TRACE(std::string(program.name) + " to " + c.what);
            Options options;
            options.sink = c.sink;
            options.sigpipe = c.sigpipe;
            auto const outcome = harness::run(program.path, inputOf(program), options);
            EXPECT_EQ(outcome.err, std::string(program.name) + ": write error\n");
            EXPECT_EQ(outcome.exitCode, 1);
            EXPECT_FALSE(outcome.timedOut);
        }
    }
}

// With SIGPIPE at its default, a reader that has gone ends the program by that signal, silently,
// as it ends any Unix tool.
TEST(WriteError, ReaderGoneEndsBySigpipe)
{
    for (auto const& program : programs) {
        SCOPED_TRACE(program.name);
        Options options;
        options.sink = Sink::ReaderGone;
        auto const outcome = harness::run(program.path, inputOf(program), options);
        EXPECT_EQ(outcome.signal, SIGPIPE);
        EXPECT_EQ(outcome.err, "");
        EXPECT_FALSE(outcome.timedOut);
    }
}

// A file that fills up part-way keeps what fit, and the loss is reported. The reason is given
// when the final flush is the one that failed; when an earlier one failed, it is lost. A file
// one byte short of the transcript fails the last write: for every program but squarecall that
// is the std::endl of its last line, not the final flush.
TEST(WriteError, OutputCutShortPartWay)
{
    for (auto const& program : programs) {
        std::string const transcript = transcriptOf(program);
        for (std::size_t const limit : {fileLimit, transcript.size() - 1}) {
            SCOPED_TRACE(std::string(program.name) + " to a file full at " + std::to_string(limit) +
                         " bytes: the flush that fails is a std::endl or the final one");
            Options options;
            options.sink = Sink::LimitedFile;
            options.fileLimit = limit;
            auto const outcome = harness::run(program.path, inputOf(program), options);
            EXPECT_EQ(harness::visible(transcript.substr(0, limit)), harness::visible(outcome.out));
            EXPECT_EQ(outcome.err, program.cutShort);
            EXPECT_EQ(outcome.exitCode, 1);
        }
    }
}

} // namespace
