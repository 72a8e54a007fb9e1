// explain's command line: every failure of its own one line on standard error and a status,
// whatever the environment it is started in; the time limit it takes; and --help on standard
// output wherever it stands.
#include "explaining.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using explaining::explainOptions;
using explaining::explainWithFixedAddresses;
using explaining::fixedAddressesAllowed;
using harness::Options;
using harness::Sink;
using harness::Source;

// Every failure of explain's own is one line on standard error and status 1, or, for a command
// line it does not take, a line that says why, the usage and status 2; its own output follows the
// programs' rule; and an environment that is merely unusual, as a small stack is, changes nothing.
TEST(Explain, ReportsEachFailureOfItsOwn)
{
    // The build's own list of programs, as the usage and a refusal name them.
    std::string ours;
    std::string alternatives;
    for (std::string const& name : support::builtNames()) {
        ours += (ours.empty() ? "" : ", ") + name;
        alternatives += (alternatives.empty() ? "" : "|") + name;
    }
    std::string const usage =
        "usage: explain [options] " + alternatives +
        "\n"
        "       explain [options] [--std=c++NN] FILE.cpp [-- ARGS...]\n"
        "       explain [options] --run PROGRAM [ARGS...]\n"
        "       explain [options] ./PROGRAM [ARGS...]\n"
        "       explain [options] [--std=c++NN] --compare A B\n"
        "options: [--terminal] [--steps] [--steps-at-most N] [--timeout SECONDS]\n"
        "         [--html|--markdown|--json]\n";
    // A command line that explain does not take: why, in one line, then the usage.
    auto const said = [&](std::string const& why) { return "explain: " + why + "\n" + usage; };
    auto const notOurs = [&](std::string const& word) {
        return "'" + word + "' is neither a program of this project (" + ours +
               ") nor a source file (.cpp); a program built elsewhere is named by its path, as ./" +
               word + ", or follows --run";
    };
    struct Case {
        char const* what;
        std::vector<std::string> args;
        std::string err;
        int exitCode; // or, where it is ended by a signal, 128 + the signal
        std::function<void(Options&)> setUp = [](Options& /*unused*/) {};
        bool fixedAddresses = false;
    };
    std::vector<Case> const cases = {
        {"strace missing where the probe cannot catch the calls",
         {"--terminal", "squarecall"},
         "explain: a terminal's writes are traced with strace, which is not on the PATH (Debian "
         "package strace)\n",
         1,
         [](Options& o) { o.env = {"PATH=/nonexistent"}; },
         true},
        {"a time limit under strace",
         {"--timeout", "0.5", std::string(DATA_DIR) + "/forever.cpp"},
         "explain: forever did not end within 0.5 seconds under strace, which slows each of its "
         "calls (--timeout gives it longer)\n",
         1,
         [](Options& /*unused*/) {},
         true},
        {"TMPDIR missing",
         {"squarecall"},
         "explain: cannot make a temporary file in /nonexistent: No such file or directory\n",
         1,
         [](Options& o) { o.env = {"TMPDIR=/nonexistent"}; }},
        {"standard output closed",
         {"squarecall"},
         "explain: write error: Bad file descriptor\n",
         1,
         [](Options& o) { o.sink = Sink::Closed; }},
        {"standard output full",
         {"squarecall"},
         "explain: write error: No space left on device\n",
         1,
         [](Options& o) { o.sink = Sink::DevFull; }},
        // A page is written in many pieces: the reason is the first failed write's.
        {"standard output full, for a page",
         {"--html", "keyorder"},
         "explain: write error: No space left on device\n",
         1,
         [](Options& o) { o.sink = Sink::DevFull; }},
        {"standard output closed, for a compare",
         {"--compare", "--markdown", "keyorder", "squarecall"},
         "explain: write error: Bad file descriptor\n",
         1,
         [](Options& o) { o.sink = Sink::Closed; }},
        {"standard output full, for the help",
         {"--help"},
         "explain: write error: No space left on device\n",
         1,
         [](Options& o) { o.sink = Sink::DevFull; }},
        {"a path that is no program",
         {"/etc/passwd"},
         said("'/etc/passwd' is neither a program of this project (" + ours +
              ") nor a source file (.cpp), and as a path it names no program that can be run: " +
              std::strerror(EACCES)),
         2},
        {"a path to nothing",
         {"./no-such-program"},
         said("'./no-such-program' is neither a program of this project (" + ours +
              ") nor a source file (.cpp), and as a path it names no program that can be run: " +
              std::strerror(ENOENT)),
         2},
        {"a path to a folder",
         {"/"},
         said("'/' is neither a program of this project (" + ours +
              ") nor a source file (.cpp), and as a path it names no program that can be run: a "
              "folder"),
         2},
        {"reader gone",
         {"squarecall"},
         "",
         128 + SIGPIPE,
         [](Options& o) { o.sink = Sink::ReaderGone; }},
        {"reader gone, SIGPIPE ignored",
         {"squarecall"},
         "explain: write error: Broken pipe\n",
         1,
         [](Options& o) {
             o.sink = Sink::ReaderGone;
             o.ignoredSignals = {SIGPIPE};
         }},
        {"SIGCHLD ignored",
         {"squarecall"},
         "",
         0,
         [](Options& o) { o.ignoredSignals = {SIGCHLD}; }},
        // 32 KB: the programs need less, and qemu-user, which runs them on aarch64, about this.
        // AddressSanitizer's redzones make each of explain's own frames several times larger,
        // which takes it to the edge of 32 KB: there it has twice as much.
        {"a small stack",
         {"keyorder"},
         "",
         0,
         [](Options& o) {
#ifdef __SANITIZE_ADDRESS__
             o.limits = {{RLIMIT_STACK, 64 << 10}};
#else
             o.limits = {{RLIMIT_STACK, 32 << 10}};
#endif
         }},
        {"few descriptors",
         {"--terminal", "keyorder"},
         "",
         0,
         [](Options& o) {
             o.limits = {{RLIMIT_NOFILE, 16}};
         }},
        {"no end in time",
         {"--timeout", "0.5", "maxthree"},
         // Under an emulator strace follows every run.
         std::string("explain: maxthree did not end within 0.5 seconds") +
             (harness::emulated()
                  ? " under strace, which slows each of its calls (--timeout gives it longer)"
                  : "") +
             "\n",
         1,
         [](Options& o) { o.source = Source::Waiting; }},
        {"no program",
         {},
         said("name a program of this project, a source file, or --run and a "
              "program built elsewhere"),
         2},
        {"no such program", {"ls"}, said(notOurs("ls")), 2},
        {"only an option",
         {"--terminal"},
         said("name a program of this project, a source file, or --run and a program built "
              "elsewhere"),
         2},
        {"two programs",
         {"keyorder", "squarecall"},
         said("one program at a time, not keyorder and squarecall; --compare A B compares two"),
         2},
        {"an unknown option", {"-x", "keyorder"}, said("'-x' is no option of explain's"), 2},
        {"a standard for one of the four",
         {"--std=c++20", "keyorder"},
         said("--std is for a source file: keyorder is built as C++17"),
         2},
        {"a file and a program",
         {"keyorder", "own.cpp"},
         said("one program at a time, not keyorder and own.cpp; --compare A B compares two"),
         2},
        {"a file's arguments without --",
         {"own.cpp", "a"},
         said("a file's arguments follow --: explain own.cpp -- a"),
         2},
        {"a script after --",
         {"--", "/usr/bin/ldd"}, // a shell script, on Debian
         harness::emulated()
             ? "explain: the probe is loaded into programs of the machine that explain runs on, "
               "which this build of explain is not\n"
             : "explain: /usr/bin/ldd is a script, not a compiled program: explain shows a "
               "program built from C or C++, as explain FILE.cpp builds one\n",
         1},
        {"a program not on the PATH",
         {"--run", "no-such-program"},
         "explain: no program no-such-program on the PATH\n",
         1},
        {"no program after --run",
         {"--run"},
         said("--run is followed by a program built elsewhere, and its arguments"),
         2},
        {"no program after --", {"--"}, said("-- ends the options: a program follows it"), 2},
        {"a program on the PATH after --", {"--", "ls"}, said(notOurs("ls")), 2},
        {"arguments for one of the four after --",
         {"--", "keyorder", "a"},
         said("keyorder takes no arguments"),
         2},
        {"no limit of steps",
         {"--steps-at-most"},
         said("--steps-at-most takes a whole number of steps from 1 to 1000000"),
         2},
        {"a limit of no steps",
         {"--steps-at-most", "0", "keyorder"},
         said("--steps-at-most takes a whole number of steps from 1 to 1000000, not '0'"),
         2},
        {"a limit of steps that is no number",
         {"--steps-at-most", "-5", "keyorder"},
         said("--steps-at-most takes a whole number of steps from 1 to 1000000, not '-5'"),
         2},
        {"two views",
         {"--html", "--markdown", "keyorder"},
         said("one view at a time: --html, --markdown or --json"),
         2},
        {"one program to compare",
         {"--compare", "keyorder"},
         said("--compare takes two: each a program of this project or a source file"),
         2},
        {"three programs to compare",
         {"--compare", "keyorder", "squarecall", "maxthree"},
         said("--compare takes two: each a program of this project or a source file"),
         2},
        {"a program built elsewhere to compare",
         {"--compare", "keyorder", "--run", "/bin/true"},
         said("--compare takes two: each a program of this project or a source file"),
         2},
        {"a program, then a compare",
         {"keyorder", "--compare", "keyorder", "squarecall"},
         said("one program at a time, or --compare A B for two"),
         2},
        {"a file's option-like argument without --",
         {"own.cpp", "--verbose"},
         said("a file's arguments follow --: explain own.cpp -- --verbose"),
         2},
        {"no such program to compare", {"--compare", "keyorder", "ls"}, said(notOurs("ls")), 2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fixedAddresses && !fixedAddressesAllowed()) {
            continue;
        }
        Options options = explainOptions(c.args);
        c.setUp(options);
        auto const outcome = c.fixedAddresses ? explainWithFixedAddresses(options)
                                              : harness::run(EXPLAIN_PATH, "", options);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(c.exitCode > 128 ? 128 + outcome.signal : outcome.exitCode, c.exitCode);
        EXPECT_FALSE(outcome.timedOut);
    }
}

// --timeout takes from a millisecond, the grain the limit is kept in, to a day, and says so for
// any other value, a number or not.
TEST(Explain, TakesATimeLimitFromAMillisecondToADay)
{
    std::string const range = "--timeout takes a number of seconds from 0.001 to 86400 (a day)";
    for (std::string const value : {"soon", "", "0", "-1", "0.0009", "1e-300", "86400.5", "2000000",
                                    "1e400", "inf", "-inf", "nan", "5s", "0x"}) {
        SCOPED_TRACE("'" + value + "'");
        auto const outcome =
            harness::run(EXPLAIN_PATH, "", explainOptions({"--timeout", value, "keyorder"}));
        EXPECT_EQ(
            outcome.err.substr(0, outcome.err.find('\n')),
            std::string("explain: ").append(range).append(", not '").append(value).append("'"));
        EXPECT_EQ(outcome.exitCode, 2);
    }
    auto const missing = harness::run(EXPLAIN_PATH, "", explainOptions({"--timeout"}));
    EXPECT_EQ(missing.err.substr(0, missing.err.find('\n')), "explain: " + range);
    EXPECT_EQ(missing.exitCode, 2);

    // The least and the most are taken; the least holds a program that waits for ever.
    auto const day =
        harness::run(EXPLAIN_PATH, "", explainOptions({"--timeout", "86400", "keyorder"}));
    EXPECT_EQ(day.err, "");
    EXPECT_EQ(day.exitCode, 0);
    Options options = explainOptions({"--timeout", "0.001", "maxthree"});
    options.source = Source::Waiting;
    auto const least = harness::run(EXPLAIN_PATH, "", options);
    EXPECT_THAT(least.err, StartsWith("explain: maxthree did not end within 0.001 seconds"));
    EXPECT_EQ(least.exitCode, 1);
}

// --help says how to use explain, on standard output, wherever it stands among explain's own
// options: a learner adds it to the command that did not do what they meant. Among a program's
// arguments, after -- or --run, it is the program's.
TEST(Explain, HelpsOnStandardOutput)
{
    for (std::vector<std::string> const& args :
         {std::vector<std::string>{"--help"},
          {"--terminal", "keyorder", "--help"},
          {"--compare", "--help"},
          {std::string(DATA_DIR) + "/vector.cpp", "--html", "--help"}}) {
        auto const outcome = harness::run(EXPLAIN_PATH, "", explainOptions(args));
        EXPECT_EQ(outcome.out.rfind("usage: explain [options] keyorder|", 0), 0U) << outcome.out;
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.exitCode, 0);
    }
    SKIP_UNDER_EMULATOR();
    struct Case {
        std::vector<std::string> args;
        std::string row;        // what the program wrote with --help as its argument
        bool elsewhere = false; // built elsewhere, for the probe to be loaded into
    };
    std::vector<Case> const cases = {
        {{std::string(DATA_DIR) + "/vector.cpp", "--", "--help"}, "  | 5 elements, 1 arguments$\n"},
        // GNU echo takes --help alone as its own; with a word after it, it echoes it.
        {{"--run", "/bin/echo", "--help", "x"}, "  | --help x$\n", true},
        {{"--", "/bin/echo", "--help", "x"}, "  | --help x$\n", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.args.front());
        if (c.elsewhere && !PRELOAD_PROBE) {
            continue; // this build cannot load the probe into a program built elsewhere
        }
        auto const outcome = harness::run(EXPLAIN_PATH, "", explainOptions(c.args));
        EXPECT_EQ(outcome.out.find("usage:"), std::string::npos) << outcome.out;
        EXPECT_THAT(outcome.out, HasSubstr(c.row));
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    }
}

} // namespace
