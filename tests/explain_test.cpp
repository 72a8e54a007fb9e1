// explain end to end: the transcript with its writes and allocations marked where they
// happened, the writes that a terminal gets, and how explain fails.
#include "support.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

using harness::Options;

// The size of a table entry is the standard library's (72 bytes under libstdc++, 64 under
// libc++), so the allocation marks show it as N; everything else stays as explain wrote it.
std::string withoutEntrySizes(std::string text)
{
    for (char const* kind : {" allocated, ", " released, "}) {
        std::string_view const word = kind;
        for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
            auto const from = at + word.size();
            text.replace(from, text.find(' ', from) - from, "N");
        }
    }
    return text;
}

// The marks fall at the bytes where the run made its writes, copies and releases.
TEST(Explain, MarksEachWriteAndAllocationWhereItHappened)
{
    struct Case {
        std::vector<std::string> args;
        char const* expected;
    };
    std::vector<Case> const cases = {
        {{"keyorder"}, "keyorder.explained"},
        {{"squarecall"}, "squarecall.explained"},
        {{"--terminal", "squarecall"}, "squarecall.terminal.explained"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE("explain " + c.args.back() + ": where its writes and copies happen (" +
                     c.expected + ")");
        Options options;
        options.args = c.args;
        auto outcome = harness::run(EXPLAIN_PATH, "", options);
        outcome.out = withoutEntrySizes(outcome.out);
        support::expectSuccess(outcome, support::dataFile(c.expected));
    }
}

// On a terminal the marks are dimmed, unless NO_COLOR is set to anything but nothing.
TEST(Explain, DimsTheMarksOnATerminalUnlessNoColor)
{
    struct Case {
        char const* env;
        bool dimmed;
    };
    std::vector<Case> const cases = {
        {"TERM=dumb", true}, {"NO_COLOR=", true}, {"NO_COLOR=1", false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.env);
        Options options;
        options.args = {"squarecall"};
        options.env = {c.env};
        options.sink = harness::Sink::Terminal;
        auto const outcome = harness::run(EXPLAIN_PATH, "", options);
        EXPECT_EQ(outcome.out.find("\033[2m  @ byte 62: write 1 of 3, 62 bytes\033[0m\n") !=
                      std::string::npos,
                  c.dimmed);
        EXPECT_EQ(outcome.out.find('\033') == std::string::npos, !c.dimmed);
        EXPECT_NE(outcome.out.find("  | x = 2 before squareByValue$"), std::string::npos);
        EXPECT_EQ(outcome.exitCode, 0);
    }
}

// The program's own failure shows through: its output marked as ever, its error line, and its
// status as explain's.
TEST(Explain, PassesOnAFailingProgramsErrorAndStatus)
{
    Options options;
    options.args = {"maxthree"};
    auto const outcome = harness::run(EXPLAIN_PATH, "1 x", options);
    EXPECT_NE(outcome.out.find("  | Input three integer values: \\\n  @ byte 28: write 1 of "),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("  | Input three characters: The maximum character value is: "
                               "\\x00$\n"),
              std::string::npos)
        << "the character never read, a NUL byte, shows as \\x00";
    EXPECT_EQ(outcome.err, "maxthree: the second integer is not a number\n");
    EXPECT_EQ(outcome.exitCode, 1);
}

// Standard input that explain cannot read for the program is an error of explain's own.
TEST(Explain, SaysWhenItCannotReadStandardInput)
{
    Options options;
    options.args = {"maxthree"};
    options.source = harness::Source::Directory;
    auto const outcome = harness::run(EXPLAIN_PATH, "", options);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "explain: cannot read standard input: Is a directory\n");
    EXPECT_EQ(outcome.exitCode, 1);
}

// Anything but one of the four programs, with or without --terminal, is a usage error.
TEST(Explain, RejectsAnythingButOneProgram)
{
    std::vector<std::vector<std::string>> const argumentLists = {{},
                                                                 {"ls"},
                                                                 {"--terminal"},
                                                                 {"--terminal", "ls"},
                                                                 {"keyorder", "squarecall"},
                                                                 {"-x", "keyorder"}};
    for (auto const& args : argumentLists) {
        SCOPED_TRACE(std::to_string(args.size()) + " arguments");
        Options options;
        options.args = args;
        auto const outcome = harness::run(EXPLAIN_PATH, "", options);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err,
                  "usage: explain [--terminal] keyorder|maxthree|scopetour|squarecall\n");
        EXPECT_EQ(outcome.exitCode, 2);
    }
}

// Away from its probed builds, explain says where it looked for them.
TEST(Explain, SaysWhereItLookedForAMissingProbedBuild)
{
    auto const folder = std::filesystem::path(::testing::TempDir()) / "explain-alone";
    std::filesystem::create_directories(folder / "bin");
    auto const copy = folder / "bin" / "explain";
    std::filesystem::copy_file(EXPLAIN_PATH, copy,
                               std::filesystem::copy_options::overwrite_existing);
    Options options;
    options.args = {"keyorder"};
    auto const outcome = harness::run(copy.string(), "", options);
    std::filesystem::remove_all(folder);
    auto const looked = (folder / "bin" / PROBED_FROM_BIN / "keyorder_probed").lexically_normal();
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "explain: no probed build of keyorder at " + looked.string() +
                               " (build it with: cmake --workflow --preset explain)\n");
    EXPECT_EQ(outcome.exitCode, 1);
}

} // namespace
