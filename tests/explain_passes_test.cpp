// What the program sees under explain is what it sees by hand: its standard input as it comes,
// its own failures and status, its descriptors, its output moved elsewhere, its input closed.
#include "explaining.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using explaining::explainOptions;
using harness::Options;
using harness::Source;

// A program that reads gets explain's standard input as it comes: typed at a terminal, after a
// line that says what to type; and more of it than explain could hold, or more than the program
// reads, passes through in time.
TEST(Explain, PassesItsStandardInputOn)
{
    auto const& maxthree = support::program("maxthree");
    std::string const hint = "explain: maxthree reads nine values: three integers, doubles and "
                             "characters; then press Ctrl-D\n";
    struct Case {
        char const* what;
        Source source;
        std::string input;
        char const* err;
    };
    std::vector<Case> const cases = {
        {"typed", Source::Terminal, maxthree.inputText(), hint.c_str()},
        // Each read is caught with its stack; 1 MB is 256 reads, and still more than a pipe
        // holds.
        {"after 1 MB of blanks", Source::Pipe, std::string(1 << 20, ' ') + maxthree.inputText(),
         ""},
        {"followed by 20 MB more", Source::Pipe, maxthree.inputText() + std::string(20 << 20, 'y'),
         ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Options options = explainOptions({"maxthree"});
        options.source = c.source;
        auto const outcome = harness::run(EXPLAIN_PATH, c.input, options);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_THAT(outcome.out, HasSubstr("\n183 bytes, 6 writes"));
    }
}

// The program's own failure shows through: its output marked as ever, its error line, and its
// status as explain's.
TEST(Explain, PassesOnAFailingProgramsErrorAndStatus)
{
    auto const outcome = harness::run(EXPLAIN_PATH, "1 x", explainOptions({"maxthree"}));
    EXPECT_THAT(outcome.out,
                HasSubstr("  | Input three integer values: \\\n  @ byte 28: write 1 of "));
    EXPECT_THAT(outcome.out,
                HasSubstr("  | Input three characters: The maximum character value is: "
                          "\\x00$\n"))
        << "the character never read, a NUL byte, shows as \\x00";
    EXPECT_EQ(outcome.err, "maxthree: the second integer is not a number\n");
    EXPECT_EQ(outcome.exitCode, 1);

    // Input that ends early ends with a read that finds the end.
    auto const ended = harness::run(EXPLAIN_PATH, "1 2", explainOptions({"maxthree"}));
    EXPECT_THAT(ended.out, HasSubstr(": read 2 of 2, end of input"));
    EXPECT_EQ(ended.err, "maxthree: input ended before the third integer\n");
}

// A program's own failures are its own, passed on as a run by hand gives them: a write after it
// closed its standard output fails, said once, with the status that the program chose; under a
// file-size limit that explain was given, the program writes to a pipe, as in a pipeline, which
// no such limit cuts short: it runs on until explain's time limit stops it.
TEST(Explain, PassesTheProgramsOwnFailuresOn)
{
    SKIP_UNDER_EMULATOR();
    auto const closed =
        harness::run(EXPLAIN_PATH, "", explainOptions({std::string(DATA_DIR) + "/closes.cpp"}));
    EXPECT_EQ(closed.err, "");
    EXPECT_EQ(closed.exitCode, 4);
    EXPECT_THAT(closed.out,
                HasSubstr("\n(1 write to its standard output failed: Bad file descriptor)\n"
                          "  | shown$\n"));

    if (!PRELOAD_PROBE) {
        GTEST_SKIP() << "a program built elsewhere is not tried: this build cannot load the probe";
    }
    Options limited = explainOptions({"--timeout", "0.5", "--", "/usr/bin/yes"});
    limited.limits.push_back({RLIMIT_FSIZE, 4096});
    auto const outcome = harness::run(EXPLAIN_PATH, "", limited);
    EXPECT_EQ(outcome.err, "explain: yes did not end within 0.5 seconds\n");
    EXPECT_THAT(outcome.out, HasSubstr("\n(it did not end within 0.5 seconds, and explain "
                                       "stopped it)\n"));
}

// A program that moves its standard output to a file with dup2 and back runs once: its log gets
// its line once, and explain shows the rest of its output and says how much went elsewhere.
TEST(Explain, RunsAProgramThatMovesItsOutputOnce)
{
    if (!support::callsCanBeCaught()) {
        GTEST_SKIP() << "the probe catches the calls of a native run, where the machine lets it";
    }
    support::Folder const folder("explain-moved");
    std::string const log = folder / "log.txt";
    std::string const source =
        folder.write("moved.cpp", "#include <fcntl.h>\n#include <iostream>\n#include <unistd.h>\n"
                                  "int main()\n{\n    std::cout << \"screen\" << std::endl;\n"
                                  "    int const saved = dup(1);\n    dup2(open(\"" +
                                      log +
                                      "\", O_WRONLY | O_CREAT | O_APPEND, 0644), 1);\n"
                                      "    std::cout << \"to the log\" << std::endl;\n"
                                      "    dup2(saved, 1);\n    std::cout << \"back\" << "
                                      "std::endl;\n}\n");
    auto const outcome = harness::run(EXPLAIN_PATH, "", explainOptions({source}));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exitCode, 0);
    std::ifstream logged(log);
    std::string const kept((std::istreambuf_iterator<char>(logged)), {});
    EXPECT_EQ(kept, "to the log\n");
    EXPECT_THAT(outcome.out,
                HasSubstr("\n(it moved its standard output elsewhere, as by dup2 or "
                          "freopen: 11 bytes in 1 write went there, not shown)\n  | screen$\n"));
    EXPECT_THAT(outcome.out, HasSubstr("\n12 bytes, 2 writes, "));
}

// The probe's report takes no descriptor of the program's: the program's first open gets 3, as
// by hand. Its one write, at the end of the run, has no line of the program's, which is no
// reason to say that explain's own build of it lacks debug information.
TEST(Explain, LeavesTheProgramItsDescriptors)
{
    SKIP_UNDER_EMULATOR();
    support::Folder const folder("explain-fd");
    std::string const source = folder / "opens.cpp";
    std::ofstream(source)
        << "#include <cstdio>\n#include <fcntl.h>\n"
           "int main() { std::printf(\"%d\\n\", open(\"/dev/null\", O_RDONLY)); }\n";
    auto const outcome = harness::run(EXPLAIN_PATH, "", explainOptions({source}));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr("\n  | 3$\n"));
    EXPECT_THAT(outcome.out, Not(HasSubstr("debug information")));
}

// Started with its standard input closed, explain runs the program so too, as by hand: one that
// reads fails as it fails alone, with its own error line and status (one that reads nothing runs
// as ever: a case of Explain.ExplainsAProgramOfOnesOwn).
TEST(Explain, RunsAProgramWithStandardInputClosedAsByHand)
{
    Options closed;
    closed.source = Source::Closed;
    auto const alone = harness::run(support::program("maxthree").path, "", closed);
    ASSERT_NE(alone.err, "");
    Options explaining = explainOptions({"maxthree"});
    explaining.source = Source::Closed;
    auto const explained = harness::run(EXPLAIN_PATH, "", explaining);
    EXPECT_EQ(explained.err, alone.err);
    EXPECT_EQ(explained.exitCode, alone.exitCode);
}

} // namespace
