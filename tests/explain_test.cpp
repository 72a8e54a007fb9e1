// explain end to end: the transcript with its writes and allocations marked where they
// happened, the writes that a terminal gets, and how explain fails: every failure one line and a
// status, whatever the environment it is started in, and never a figure blamed on the program
// that explain itself got wrong.
#include "support.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

using harness::Options;
using harness::Sink;
using harness::Source;

// Whether explain sees the stacks of the programs' calls, and so their causes and source lines:
// it does not where strace sees an emulator's stacks, though it still has the probe's stacks of
// the allocations and releases. Without any stacks, as without addr2line, its pinned outputs are
// the NAME.calls.explained ones.
constexpr bool seesStacks = EXPLAIN_SEES_STACKS;

// A pinned explain output, with or without the stacks, with the size of a table entry put in
// for {entry}.
std::string explained(std::string const& name, bool stacks)
{
    std::string text = support::dataFile(name + (stacks ? ".explained" : ".calls.explained"));
    std::string const size = std::to_string(lessons::tableEntrySize());
    for (auto at = text.find("{entry}"); at != std::string::npos; at = text.find("{entry}", at)) {
        text.replace(at, 7, size);
    }
    return text;
}

Options explainOptions(std::vector<std::string> args)
{
    Options options;
    options.args = std::move(args);
    return options;
}

// Whether explain can be run where its programs' addresses are not randomised (setarch -R),
// which keeps the probe from catching their calls, so that strace traces them: not under an
// emulator, nor where the machine refuses a program that personality.
bool fixedAddressesAllowed()
{
    static bool const allowed = [] {
        if (harness::emulated()) {
            return false;
        }
        Options options;
        options.args = {"-R", "/bin/true"};
        bool const ran = harness::run("/usr/bin/setarch", "", options).exitCode == 0;
        if (!ran) {
            std::cout << "note: setarch -R is refused here; the cases with fixed addresses "
                         "are left out\n";
        }
        return ran;
    }();
    return allowed;
}

// explain run as `options` say, where its programs' addresses are not randomised.
harness::Outcome explainWithFixedAddresses(Options options)
{
    options.args.insert(options.args.begin(), {"-R", EXPLAIN_PATH});
    return harness::run("/usr/bin/setarch", "", options);
}

// The marks fall at the bytes where the run made its writes, copies and releases; whatever
// explain's own standard input and environment, a program that reads nothing is the same, and
// the probe's variables that explain is given never reach the run that it measures. Without
// addr2line, the calls that the probe catches come without causes and lines. Where the probe
// cannot catch them, strace traces them to the same marks; without strace as well, the same
// marks come from two runs.
TEST(Explain, MarksEachWriteAndAllocationWhereItHappened)
{
    struct Case {
        std::vector<std::string> args;
        char const* expected;
        Source source;
        std::vector<std::string> env;
        bool fixedAddresses = false;
    };
    std::vector<std::string> const noTools = {"PATH=/nonexistent"};
    std::vector<Case> const cases = {
        {{"keyorder"}, "keyorder", Source::Pipe, {}},
        {{"squarecall"}, "squarecall", Source::Pipe, {}},
        {{"--terminal", "squarecall"}, "squarecall.terminal", Source::Pipe, {}},
        {{"keyorder"}, "keyorder", Source::Directory, {}},
        {{"keyorder"},
         "keyorder",
         Source::Pipe,
         {"ALLOC_PROBE_FD=1", "ALLOC_PROBE_FAIL=3", "MALLOC_FAIL_FROM=1"}},
        {{"keyorder"}, "keyorder", Source::Pipe, noTools},
        {{"squarecall"}, "squarecall", Source::Pipe, noTools},
        {{"keyorder"}, "keyorder", Source::Pipe, {}, true},
        {{"--terminal", "squarecall"}, "squarecall.terminal", Source::Pipe, {}, true},
        {{"squarecall"}, "squarecall", Source::Pipe, noTools, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE("explain " + c.args.back() + " (" + c.expected + ")" +
                     (c.source == Source::Directory ? ", standard input unreadable" : "") +
                     (c.env.empty() ? "" : ", with " + c.env.front()) +
                     (c.fixedAddresses ? ", addresses fixed" : ""));
        if (c.fixedAddresses && !fixedAddressesAllowed()) {
            continue;
        }
        Options options = explainOptions(c.args);
        options.source = c.source;
        options.env = c.env;
        auto outcome = c.fixedAddresses ? explainWithFixedAddresses(options)
                                        : harness::run(EXPLAIN_PATH, "", options);
        bool const tools = c.env != noTools;
        if (!seesStacks || !tools) { // the line that says so, once
            bool const caught = seesStacks && !c.fixedAddresses && support::callsCanBeCaught();
            std::string const leftOut =
                tools    ? "\n(causes and source lines of writes and reads left out: "
                : caught ? "\n(causes and source lines left out: addr2line is not on the PATH"
                         : "\n(reads, causes and source lines left out: strace is not on the PATH";
            std::size_t const at = outcome.out.find(leftOut);
            ASSERT_NE(at, std::string::npos) << outcome.out;
            outcome.out.erase(at + 1, outcome.out.find('\n', at + 1) - at);
        }
        // Without the calls' stacks, the allocations still have the probe's.
        std::string const expected = explained(c.expected, tools);
        support::expectSuccess(outcome,
                               seesStacks ? expected : lessons::withoutReasons(expected, true));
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
        Options options = explainOptions({"squarecall"});
        options.env = {c.env};
        options.sink = Sink::Terminal;
        auto const outcome = harness::run(EXPLAIN_PATH, "", options);
        EXPECT_EQ(outcome.out.find("\033[2m  @ byte 62: write 1 of 3, 62 bytes") !=
                      std::string::npos,
                  c.dimmed);
        EXPECT_EQ(outcome.out.find('\033') == std::string::npos, !c.dimmed);
        EXPECT_THAT(outcome.out, HasSubstr("  | x = 2 before squareByValue$"));
        EXPECT_EQ(outcome.exitCode, 0);
    }
}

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
        "         [--html|--markdown]\n";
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
         [](Options& o) { o.source = Source::HeldOpen; }},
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
         said("one view at a time: --html or "
              "--markdown"),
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
        // Refused for what it asks, wherever among the options it stands.
        {"steps of a compare, after it",
         {"--compare", "--steps", "keyorder", "squarecall"},
         said("--steps is for one program, so far: not with --compare"),
         2},
        {"steps of a compare, before it",
         {"--steps", "--compare", "keyorder", "squarecall"},
         said("--steps is for one program, so far: not with --compare"),
         2},
        {"steps of a compare, last",
         {"--compare", "keyorder", "squarecall", "--steps-at-most", "5"},
         said("--steps is for one program, so far: not with --compare"),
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
    options.source = Source::HeldOpen;
    auto const least = harness::run(EXPLAIN_PATH, "", options);
    EXPECT_THAT(least.err, StartsWith("explain: maxthree did not end within 0.001 seconds"));
    EXPECT_EQ(least.exitCode, 1);
}

// SIGINT, SIGTERM and SIGHUP, while a program runs, end explain by the same signal, with the
// program stopped and explain's temporary files removed; where the probe catches its calls, after
// the view of the run so far, which says where it was.
TEST(Explain, EndsCleanlyWhenInterrupted)
{
    auto const folder =
        std::filesystem::path(::testing::TempDir()) / ("explain-tmp-" + std::to_string(getpid()));
    for (int const signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Options options = explainOptions({"maxthree"});
        options.env = {"TMPDIR=" + folder.string()};
        harness::Child child(EXPLAIN_PATH, options); // its input stays open: maxthree waits
        // explain keeps a copy of the input in a file of its own once the program runs.
        auto const started = std::chrono::steady_clock::now();
        while (std::filesystem::is_empty(folder) &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(5)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(std::filesystem::is_empty(folder)) << "explain made no file of its own";
        child.signal(signal);
        auto const outcome = child.finish();
        EXPECT_EQ(outcome.signal, signal);
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_TRUE(std::filesystem::is_empty(folder));
        if (support::callsCanBeCaught()) {
            EXPECT_THAT(outcome.out, HasSubstr("\n(explain was interrupted before it ended, and "
                                               "stopped it; it was still running at "));
            EXPECT_THAT(outcome.out, HasSubstr(", called from maxthree.cpp:"));
        }
    }

    // In the middle of a build, the compiler is stopped at once, and its files go with it.
    if (!harness::emulated()) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Options options = explainOptions({std::string(DATA_DIR) + "/slow.cpp"});
        options.env = {"TMPDIR=" + folder.string(), "XDG_CACHE_HOME=/dev/null/none",
                       "HOME=/dev/null/none"};
        options.timeLimit = std::chrono::seconds(20);
        harness::Child child(EXPLAIN_PATH, options);
        auto const started = std::chrono::steady_clock::now();
        while (std::filesystem::is_empty(folder) &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(5)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the compiler at work
        child.signal(SIGINT);
        auto const outcome = child.finish();
        EXPECT_EQ(outcome.signal, SIGINT);
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
    std::filesystem::remove_all(folder);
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
    if (harness::emulated()) {
        GTEST_SKIP() << "a file is built, and /bin/echo is, for the machine that explain runs on, "
                        "not this one";
    }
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

// explain copied into a folder of its own, with a stand-in in place of a probed build, or none.
class Alone {
  public:
    explicit Alone(char const* standIn)
        : folder_(std::filesystem::path(::testing::TempDir()) /
                  ("explain-alone-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                   "-" + std::to_string(getpid())))
    {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "bin");
        std::filesystem::copy_file(EXPLAIN_PATH, explain());
        if (standIn != nullptr) {
            std::filesystem::create_directories(probed().parent_path());
            std::filesystem::copy_file(standIn, probed());
        }
    }
    Alone(Alone const&) = delete;
    Alone& operator=(Alone const&) = delete;
    ~Alone()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::filesystem::path explain() const
    {
        return folder_ / "bin" / "explain";
    }
    std::filesystem::path probed() const
    {
        return (folder_ / "bin" / PROBED_FROM_BIN / "keyorder_probed").lexically_normal();
    }

  private:
    std::filesystem::path folder_;
};

// Away from its probed builds, explain says where it looked for them.
TEST(Explain, SaysWhereItLookedForAMissingProbedBuild)
{
    Alone const alone(nullptr);
    auto const outcome = harness::run(alone.explain(), "", explainOptions({"keyorder"}));
    support::expectFailure(outcome,
                           {"",
                            "explain: no probed build of keyorder at " + alone.probed().string() +
                                " (build it with: cmake --workflow --preset explain)\n",
                            1});
}

// What a build gives explain decides what it says: a build without the probe, a report cut
// short, or a program ended by a signal, which shows as the program's end and status.
TEST(Explain, SaysWhatWentWrongWithTheBuild)
{
    Alone const alone(STAND_IN_PATH);
    struct Case {
        char const* mode;
        std::string err;
        int exitCode;
        char const* says; // on standard output, or nothing
    };
    std::vector<Case> const cases = {
        {"plain",
         "explain: " + alone.probed().string() +
             " gave no report of its allocations: it is no probed build\n",
         1, ""},
        // A report cut short at a normal exit is a run that ended as by _exit: shown so.
        {"cut", "", 0, "it ended without exit, as by _exit, quick_exit or exec: "},
        {"signal", "explain: keyorder was ended by signal 15 (Terminated)\n", 128 + SIGTERM, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.mode);
        Options options = explainOptions({"keyorder"});
        options.env = {std::string("STAND_IN=") + c.mode};
        auto const outcome = harness::run(alone.explain(), "", options);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_THAT(outcome.out, HasSubstr(c.says));
    }
}

// Those of `marks` that say `what`.
std::vector<std::string> saying(std::vector<std::string> const& marks, std::string_view what)
{
    std::vector<std::string> found;
    std::copy_if(marks.begin(), marks.end(), std::back_inserter(found),
                 [&](std::string const& mark) { return mark.find(what) != std::string::npos; });
    return found;
}

// maxthree's prompts are each flushed by the read that waits for its answer, cin's tie, at the
// line of the script that reads.
TEST(Explain, ShowsEachPromptFlushedByTheReadAfterIt)
{
    if (!seesStacks) {
        GTEST_SKIP() << "no stacks here, so no causes";
    }
    auto const& maxthree = support::program("maxthree");
    auto const outcome =
        harness::run(EXPLAIN_PATH, maxthree.inputText(), explainOptions({"maxthree"}));
    auto const ties =
        saying(support::marksIn(outcome.out), "cin's tie: the prompt is flushed before the read");
    ASSERT_EQ(ties.size(), 3U) << outcome.out;
    std::vector<std::string> const lines = {"maxthree.cpp:19", "maxthree.cpp:26",
                                            "maxthree.cpp:33"};
    std::vector<std::string> const prompts = {"write 1 of 6, 28 bytes", "write 3 of 6, 28 bytes",
                                              "write 5 of 6, 25 bytes"};
    for (std::size_t i = 0; i < ties.size(); ++i) {
        EXPECT_THAT(ties[i], HasSubstr(prompts[i]));
        EXPECT_THAT(ties[i], HasSubstr("called from " + lines[i]));
    }
    auto const reads = saying(support::marksIn(outcome.out), ": read 1 of ");
    ASSERT_EQ(reads.size(), 1U) << outcome.out;
    EXPECT_THAT(outcome.out, HasSubstr(ties[0] + "\n" + reads[0]))
        << "the first read comes right after the first prompt's write";
}

// With --terminal, standard input is a terminal too where explain's is one: a C prompt is then
// written before the read, as by hand, where from a pipe it goes out with the answer's line.
TEST(Explain, TypesTheInputAtATerminalWhereExplainsIsOne)
{
    if (harness::emulated() || !support::callsCanBeCaught()) {
        GTEST_SKIP() << "the probe catches the calls of a native run, where the machine lets it";
    }
    struct Case {
        Source source;
        std::string err;
        std::string said;
    };
    for (Case const& c :
         {Case{Source::Pipe, "",
               "  | A number? twice 21 is 42$\n  @ byte 25: write 1 of 1, 25 bytes, line end on a "
               "terminal"},
          Case{Source::Terminal, "explain: prompt gets what is typed here; then press Ctrl-D\n",
               "  | A number? \\\n  @ byte 10: write 1 of 2, 10 bytes, C stdio's flush before a "
               "read: the prompt is written first\n"}}) {
        Options options = explainOptions({"--terminal", std::string(DATA_DIR) + "/prompt.cpp"});
        options.source = c.source;
        auto const outcome = harness::run(EXPLAIN_PATH, "21\n", options);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_THAT(outcome.out, HasSubstr(c.said));
    }
}

// Each cause of a write is told from the run: a program that flushes with std::flush, fills
// its buffer, ends a line with std::endl and leaves its last line to the end of the run.
TEST(Explain, TellsEachCauseOfAWrite)
{
    if (!seesStacks) {
        GTEST_SKIP() << "no stacks here, so no causes";
    }
    Alone const alone(CAUSES_FIXTURE_PATH);
    auto const outcome = harness::run(alone.explain(), "", explainOptions({"keyorder"}));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    std::vector<std::string> causes;
    for (auto const& write : saying(support::marksIn(outcome.out), ": write ")) {
        for (char const* cause :
             {", std::flush at causes_fixture.cpp:10 ", ", buffer full at causes_fixture.cpp:11 ",
              ", std::endl at causes_fixture.cpp:12 ",
              ", cerr's tie: cout is flushed before cerr writes\n        at causes_fixture.cpp:14 ",
              ", end of the run\n"}) {
            if ((write + "\n").find(cause) != std::string::npos &&
                (causes.empty() || causes.back() != cause)) {
                causes.emplace_back(cause);
            }
        }
    }
    EXPECT_EQ(
        causes,
        (std::vector<std::string>{
            ", std::flush at causes_fixture.cpp:10 ", ", buffer full at causes_fixture.cpp:11 ",
            ", std::endl at causes_fixture.cpp:12 ",
            ", cerr's tie: cout is flushed before cerr writes\n        at causes_fixture.cpp:14 ",
            ", end of the run\n"}))
        << outcome.out;
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 100U) << line;
    }
    EXPECT_THAT(outcome.out, HasSubstr(", std::string at causes_fixture.cpp:11 in main"))
        << "the string of dots is allocated at its line\n"
        << outcome.out;
}

// A program of one's own, from its one source file: built with the probe and debug information
// for the standard asked for, explained as the four are, with its arguments passed on. A file
// that does not compile is said so, after the compiler's own messages.
// Each cause of a write is told by the library call that the program made, never by a part of
// a name: functions named endlessly and flushAll fill the buffer, which is no std::endl and no
// flush; a stream's flush, C's fflush, std::unitbuf, a write(2) of the program's own and cerr's
// tie are each named for what they are.
TEST(Explain, NamesEachCauseByTheCallThatMadeIt)
{
    if (harness::emulated()) {
        GTEST_SKIP() << "a file is built for the machine that explain runs on, not this one";
    }
    auto const outcome =
        harness::run(EXPLAIN_PATH, "", explainOptions({std::string(DATA_DIR) + "/flushes.cpp"}));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    std::vector<std::string> const expected = {
        ", std::flush at flushes.cpp:23 in main",
        ", std::ostream::flush at flushes.cpp:25 in main",
        ", C's fflush at flushes.cpp:27 in main",
        ", buffer full at flushes.cpp:13 in endlessly",
        ", buffer full at flushes.cpp:18 in flushAll",
        ", std::unitbuf: every insertion is flushed at flushes.cpp:30 in main",
        ", its own write(2) at flushes.cpp:32 in main",
        ", cerr's tie: cout is flushed before cerr writes at flushes.cpp:34 in main",
        ", end of the run",
    };
    auto const writes = saying(support::marksIn(outcome.out), ": write ");
    ASSERT_EQ(writes.size(), expected.size()) << outcome.out;
    for (std::size_t w = 0; w < writes.size(); ++w) {
        std::string mark = writes[w];
        for (auto at = mark.find("\n        at "); at != std::string::npos;
             at = mark.find("\n        at ")) {
            mark.replace(at, 9, " "); // a reason's place on a line of its own
        }
        EXPECT_THAT(mark, HasSubstr(expected[w])) << writes[w];
    }
}

// A file of one's own is built and explained with its arguments: a vector that grows by
// doubling takes a block of 1, 2, 4 and 8 elements for 5, each at the line of push_back.
TEST(Explain, ExplainsAProgramOfOnesOwn)
{
    if (harness::emulated()) {
        GTEST_SKIP() << "a file is built for the machine that explain runs on, not this one";
    }
    std::string const vector = std::string(DATA_DIR) + "/vector.cpp";
    auto const outcome = harness::run(EXPLAIN_PATH, "", explainOptions({vector, "--", "a", "b"}));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_THAT(outcome.out, HasSubstr("  | 5 elements, 2 arguments$\n"));
    EXPECT_THAT(outcome.out,
                HasSubstr("\n24 bytes, 1 write, 4 allocations, 2 live at most, 0 live at exit"));
    auto const marks = saying(support::marksIn(outcome.out), " allocated, ");
    EXPECT_EQ(marks.size(), 4U) << outcome.out;
    EXPECT_EQ(saying(marks, ", std::vector push_back at vector.cpp:10 in main").size(), 4U)
        << outcome.out;
}

// CXX names the compiler that builds a file, split on blanks as a shell splits it; empty or
// blanks only, it is as if unset, and c++ builds it.
TEST(Explain, BuildsAFileWithTheCompilerThatCxxNames)
{
    if (harness::emulated()) {
        GTEST_SKIP() << "a file is built for the machine that explain runs on, not this one";
    }
    char const* const cxx = std::getenv("CXX");
    std::string const own = cxx != nullptr && *cxx != '\0' ? cxx : "c++";
    struct Case {
        std::string cxx;
        std::string err;
        int exitCode;
    };
    std::vector<Case> const cases = {
        {"", "", 0},
        {"   ", "", 0},
        {" \t\n ", "", 0},
        {" " + own + "  -Wall ", "", 0},
        {"no-such-c++ -O2",
         "explain: the compiler no-such-c++ is not on the PATH (set CXX to another)\n", 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE("CXX='" + c.cxx + "'");
        Options options = explainOptions({std::string(DATA_DIR) + "/vector.cpp"});
        options.env = {"CXX=" + c.cxx};
        auto const outcome = harness::run(EXPLAIN_PATH, "", options);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        if (c.exitCode == 0) {
            EXPECT_THAT(outcome.out, HasSubstr("  | 5 elements, 0 arguments$\n"));
        }
    }
}

// Threads: the probe counts and reports each thread's events in turn, at their lines, each in
// the function that the symbol table names.
TEST(Explain, CountsEachThreadsEventsAtTheirLines)
{
    if (harness::emulated()) {
        GTEST_SKIP() << "a file is built for the machine that explain runs on, not this one";
    }
    auto const threads =
        harness::run(EXPLAIN_PATH, "", explainOptions({std::string(DATA_DIR) + "/threads.cpp"}));
    EXPECT_EQ(threads.err, "");
    EXPECT_EQ(threads.exitCode, 0);
    EXPECT_THAT(threads.out, HasSubstr("  | 300 characters$"));
    EXPECT_THAT(threads.out, HasSubstr(" 0 live at exit\n"));
    for (char const* line : {"threads.cpp:11", "threads.cpp:12"}) {
        EXPECT_EQ(saying(support::marksIn(threads.out),
                         std::string(", std::string at ") + line + " in a lambda in main")
                      .size(),
                  1U)
            << threads.out;
    }
}

// Another program that the program started is said once, whether it writes or not; its write
// is marked as that program's, and a thread's write is traced with its cause and line as the
// main thread's are. The other program's write is not the probe's to catch: the run that strace
// traced, after the one that found so, is said.
TEST(Explain, SaysOnceThatAProgramStartedAnother)
{
    if (harness::emulated()) {
        GTEST_SKIP() << "a file is built for the machine that explain runs on, not this one";
    }
    std::string const once = "it started another program, which is not explained but for its "
                             "writes";
    for (char const* file : {"started.cpp", "quiet.cpp"}) {
        SCOPED_TRACE(file);
        auto const outcome =
            harness::run(EXPLAIN_PATH, "", explainOptions({std::string(DATA_DIR) + "/" + file}));
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_THAT(outcome.out, HasSubstr(once));
        EXPECT_EQ(outcome.out.find(once), outcome.out.rfind(once)) << outcome.out;
    }
    auto const started =
        harness::run(EXPLAIN_PATH, "", explainOptions({std::string(DATA_DIR) + "/started.cpp"}));
    if (support::callsCanBeCaught()) {
        EXPECT_THAT(started.out, HasSubstr("it ran 2 times: its caught writes do not add up to its "
                                           "output, so it ran again under strace"));
    }
    auto const writes = saying(support::marksIn(started.out), ": write ");
    ASSERT_EQ(writes.size(), 4U) << started.out;
    if (seesStacks) {
        for (auto const& [mark, said] : std::vector<std::pair<std::size_t, std::string>>{
                 {0, ", std::endl at started.cpp:9 in "},
                 {1, ", std::endl at started.cpp:11 in main"},
                 {2, "bytes, by another program that it started\n"},
                 {3, ", std::endl at started.cpp:15 in main"}}) {
            EXPECT_THAT((writes[mark] + "\n"), HasSubstr(said));
        }
    }
}

// A file is built as C++17 unless --std asks for another standard; one that does not compile
// says so.
TEST(Explain, BuildsAFileForTheStandardAsked)
{
    if (harness::emulated()) {
        GTEST_SKIP() << "a file is built for the machine that explain runs on, not this one";
    }
    std::string const source = std::string(DATA_DIR) + "/newer.cpp";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    for (auto const& c : std::vector<Case>{{{source}, 1}, {{"--std=c++20", source}, 0}}) {
        SCOPED_TRACE(c.args.front());
        auto const built = harness::run(EXPLAIN_PATH, "", explainOptions(c.args));
        EXPECT_EQ(built.exitCode, c.exitCode) << built.err;
        std::string const failed = "explain: " + source + " did not compile\n";
        bool const saysSo =
            built.err.size() > failed.size() &&
            built.err.compare(built.err.size() - failed.size(), failed.size(), failed) == 0;
        EXPECT_EQ(saysSo, c.exitCode != 0) << built.err;
    }
}

// Every run is shown to where it ended, and how: a global container's releases after the totals,
// a program that never ends stopped at the time limit, a crash at its line, an _exit with the
// bytes that it left in its buffer, an exec or a signal after its last write with what it
// allocated since, output beyond what explain shows cut and said so. A
// program that sets its own handler for SIGSYS, the signal by which the probe catches its
// writes, loses none of them and runs once; one that blocks it runs again under strace, and
// says so, never that the signal ended it.
TEST(Explain, ShowsEveryRunToItsEnd)
{
    if (harness::emulated()) {
        GTEST_SKIP() << "a file is built for the machine that explain runs on, not this one";
    }
    struct Case {
        char const* file;
        std::vector<std::string> options;
        int exitCode;
        std::string err;
        std::vector<std::string> said; // each somewhere in the view
        bool endingSaid = true;        // whether a line says how it ended
        bool once = true;              // whether it ran once, or ran again and said why
    };
    std::vector<Case> const cases = {
        {"global.cpp",
         {},
         0,
         "",
         {", 2 allocations, 2 live at most, 2 live at exit, then 2 released\n"},
         false},
        {"forever.cpp",
         {"--timeout", "0.5"},
         1,
         "explain: forever did not end within 0.5 seconds\n",
         {"  @ byte 8: write 1 of 1, 8 bytes, std::endl",
          "\n(it did not end within 0.5 seconds, and explain stopped it"}},
        {"crash.cpp",
         {},
         128 + SIGSEGV,
         "explain: crash was ended by signal 11 (Segmentation fault)\n",
         // A file that explain builds is built to be seen whole, in every build of explain.
         {"  @ byte 17: write 1 of 1, 17 bytes, std::endl at crash.cpp:7 in main\n        "
          "std::cout << \"before the crash\" << std::endl;\n(it was ended by signal 11 "
          "(Segmentation fault), at crash.cpp:8 in main: std::raise(SIGSEGV);)\n17 bytes, "}},
        {"quick.cpp",
         {},
         3,
         "",
         {"\n(it ended by _exit, which flushes nothing, at quick.cpp:11 in main: _exit(3);)\n"
#ifdef __GLIBC__
          "(these 5 bytes were still in its buffer and never reached the output: `lost$`)\n",
#else
          "(5 bytes still in its buffer never reached the output)\n",
#endif
          "4 bytes, 1 write, 1 allocation, 1 live at most, 1 live when it ended\n"}},
        // The allocations made since the last write reach the view, whether the program then
        // replaces itself with another or a signal ends it.
        {"replaced.cpp",
         {},
         0,
         "",
         {"\n7 bytes, 1 write, 2 allocations, 2 live at most, 2 live when it ended\n"}},
        // A child of vfork, which shares the program's memory, leaves the probe to the parent.
        {"vforks.cpp",
         {"--timeout", "30"},
         0,
         "",
         {"  | ended 0$\n", "2 allocations, 2 live at most, 2 live at exit\n"},
         false},
        {"terminated.cpp",
         {},
         128 + SIGTERM,
         "explain: terminated was ended by signal 15 (Terminated)\n",
         {"\n(it was ended by signal 15 (Terminated))\n7 bytes, 1 write, 2 allocations, "}},
        {"big.cpp",
         {},
         0,
         "",
         {"\n(cut at byte 1048576: big wrote 2000000 bytes, more than explain shows)\n2000000 "
          "bytes, "},
         false},
        {"sigsys.cpp",
         {},
         0,
         "",
         {"  | kept$\n", "  | handled$\n", "  | after$\n",
          "19 bytes, 3 writes, 0 allocations, 0 live at most, 0 live at exit\n"},
         false},
        {"blocked.cpp",
         {},
         0,
         "",
         {"  @ byte 8: write 1 of 1, 8 bytes, std::endl at blocked.cpp:10 "},
         false,
         false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> args = c.options;
        args.push_back(std::string(DATA_DIR) + "/" + c.file);
        Options options = explainOptions(args);
        options.limits = {{RLIMIT_CORE, 0}};
        auto const outcome = harness::run(EXPLAIN_PATH, "", options);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        for (std::string const& said : c.said) {
            EXPECT_THAT(outcome.out, HasSubstr(said));
        }
        for (char const* ending : {"\n(it ended", "\n(it was ended", "\n(it did not end"}) {
            if (!c.endingSaid) {
                EXPECT_THAT(outcome.out, Not(HasSubstr(ending)));
            }
        }
        if (c.once) {
            EXPECT_THAT(outcome.out, Not(HasSubstr("it ran ")));
        } else if (support::callsCanBeCaught()) {
            EXPECT_THAT(outcome.out, HasSubstr("\n(it ran 2 times: "));
        }
    }
}

// A run stopped at the time limit says where it was, from the probe inside it, and folds the rows
// that it wrote again and again; where the probe cannot catch its calls, strace watches it, and
// nothing is said of where it was, nor where the program takes the probe's signal for itself,
// which never reaches it. A crash with bytes still in its buffer shows them, in every view, where
// the probe knows that buffer.
TEST(Explain, SaysWhereARunWasStoppedAndWhatItsCrashLost)
{
    if (harness::emulated()) {
        GTEST_SKIP() << "a file is built for the machine that explain runs on, not this one";
    }
    struct Case {
        char const* file;
        std::vector<std::string> options;
        std::string said;
        bool asked; // whether it is said by the probe's answer, which a run under strace lacks
        std::size_t linesAtMost;
        std::vector<std::string> notSaid = {};
    };
    std::string const stopped = "(it did not end within 0.5 seconds, and explain stopped it";
    std::string const crashed = "(it was ended by signal 11 (Segmentation fault), at "
                                "unflushed.cpp:13 in main: std::raise(SIGSEGV);)\n";
#ifdef __GLIBC__
    bool const bufferKnown = true;
#else
    bool const bufferKnown = false;
#endif
    std::string const lost = bufferKnown
                                 ? "(these 19 bytes were still in its buffer and never "
                                   "reached the output: `lost\\tline$\\\\and more`)"
                                 : "(19 bytes still in its buffer never reached the output)";
    std::vector<Case> const cases = {
        {"repeats.cpp",
         {"--timeout", "0.5"},
         stopped + "; it was still running at repeats.cpp:9 in main: std::cout << \"Counting: \" "
                   "<< i << \"\\n\";)\n",
         true,
         60},
        {"spins.cpp",
         {"--timeout", "0.5"},
         stopped + "; it was still running at spins.cpp:6 in main: while (i < 10) {)\n",
         true,
         10},
        {"handles.cpp",
         {"--timeout", "0.5"},
         "\n" + stopped + ")\n",
         true,
         10,
         {"handled", "had an action"}},
        {"unflushed.cpp", {}, crashed + lost + "\n", false, 10},
        {"unflushed.cpp", {"--markdown"}, lost, false, 0},
        {"unflushed.cpp", {"--html"}, lost, false, 0},
    };
    bool const answered = support::callsCanBeCaught();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file + (c.options.empty() ? std::string() : " " + c.options.front()));
        std::vector<std::string> args = c.options;
        args.push_back(std::string(DATA_DIR) + "/" + c.file);
        Options options = explainOptions(args);
        options.limits = {{RLIMIT_CORE, 0}};
        auto const outcome = harness::run(EXPLAIN_PATH, "", options);
        if (answered || !c.asked) {
            EXPECT_THAT(outcome.out, HasSubstr(c.said));
        } else {
            EXPECT_THAT(outcome.out, HasSubstr("and explain stopped it)\n"));
        }
        if (c.linesAtMost > 0) {
            EXPECT_LE(std::count(outcome.out.begin(), outcome.out.end(), '\n'), c.linesAtMost);
        }
        for (std::string const& never : c.notSaid) {
            EXPECT_THAT(outcome.out, Not(HasSubstr(never)));
        }
    }
}

// A program that blocks SIGSYS runs again under strace, where strace is on the PATH; where it is
// not, it runs again without it, and the heading says so, as it says what that leaves out.
TEST(Explain, RunsAgainUnderStraceOnlyWhereItIsThere)
{
    if (!support::callsCanBeCaught()) {
        GTEST_SKIP() << "the probe cannot catch calls here: strace traces every run from the first";
    }
    support::Folder const folder("explain-no-strace");
    char const* const cxx = std::getenv("CXX");
    // The compiler by its path, and the build from the cache, so that a PATH without strace
    // needs no compiler on it.
    std::string const compiler = harness::onPath(cxx != nullptr && *cxx != '\0' ? cxx : "c++");
    ASSERT_FALSE(compiler.empty());
    std::string const path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    struct Case {
        char const* what;
        std::string path;
        std::vector<std::string> said;
        std::string unsaid;
    };
    std::vector<Case> const cases = {
        {"strace on the PATH",
         path,
         {"(it ran 2 times: it blocks SIGSYS, by which the probe catches its calls, so it ran "
          "again under strace)\n"},
         "without strace"},
        {"no strace on the PATH",
         folder / "none",
         {"(reads, causes and source lines left out: strace is not on the PATH (Debian package "
          "strace); ",
          "it blocks SIGSYS, by which the probe catches its calls, so it ran again without "
          "strace; then once more to record its writes, which nothing traced)\n"},
         "under strace"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Options options = explainOptions({std::string(DATA_DIR) + "/blocked.cpp"});
        options.env = {"PATH=" + c.path, "CXX=" + compiler, "XDG_CACHE_HOME=" + folder / "cache"};
        auto const outcome = harness::run(EXPLAIN_PATH, "", options);
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_THAT(outcome.out, HasSubstr("  | blocked$\n"));
        for (std::string const& said : c.said) {
            EXPECT_THAT(outcome.out, HasSubstr(said));
        }
        EXPECT_THAT(outcome.out, Not(HasSubstr(c.unsaid)));
    }
}

// A program with an operator new or delete of its own, a classic exercise in counting them,
// builds and runs with its own, whether it replaces the plain ones or only those of arrays, and
// whether explain builds it or loads the probe into it: its count is its own, explain says once
// that it leaves the allocations to it, and counts none.
TEST(Explain, LeavesAProgramsOwnOperatorNewToIt)
{
    if (harness::emulated()) {
        GTEST_SKIP() << "a file is built for the machine that explain runs on, not this one";
    }
    support::Folder const folder("explain-own-new");
    std::string const arrays = folder.write(
        "arrays.cpp", "#include <cstdlib>\n#include <iostream>\n#include <new>\nint count = 0;\n"
                      "void* operator new[](std::size_t size) { ++count; return "
                      "std::malloc(size); }\n"
                      "void operator delete[](void* block) noexcept { std::free(block); }\n"
                      "void operator delete[](void* block, std::size_t) noexcept "
                      "{ std::free(block); }\n"
                      "int main()\n{\n    delete[] new int[10];\n    delete new int(3);\n"
                      "    std::cout << count << \" allocations\" << std::endl;\n}\n");
    std::vector<std::vector<std::string>> const runs = {
        {std::string(DATA_DIR) + "/counting.cpp"}, {"--", COUNTING_PLAIN_PATH}, {arrays}};
    if (!PRELOAD_PROBE) {
        std::cout << "a program built elsewhere is not tried: this build cannot load the probe\n";
    }
    for (auto const& args : runs) {
        if (args.front() == "--" && !PRELOAD_PROBE) {
            continue;
        }
        SCOPED_TRACE(args.back());
        auto const outcome = harness::run(EXPLAIN_PATH, "", explainOptions(args));
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.exitCode, 0);
        std::size_t const row = outcome.out.find("\n  | ");
        ASSERT_NE(row, std::string::npos) << outcome.out;
        EXPECT_GT(std::atoi(outcome.out.c_str() + row + 5), 0) << "the program's own count";
        EXPECT_THAT(outcome.out,
                    HasSubstr("it has an operator new or delete of its own, which counts "
                              "its allocations: explain leaves them to it"));
        std::string const totals = ", allocations its own to count\n";
        EXPECT_EQ(
            outcome.out.substr(outcome.out.size() - std::min(outcome.out.size(), totals.size())),
            totals);
        EXPECT_THAT(outcome.out, Not(HasSubstr(" allocated, ")));
    }
}

// A program that moves its standard output to a file with dup2 and back runs once: its log gets
// its line once, and explain shows the rest of its output and says how much went elsewhere.
TEST(Explain, RunsAProgramThatMovesItsOutputOnce)
{
    if (harness::emulated() || !support::callsCanBeCaught()) {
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

// A program's own failures are its own, passed on as a run by hand gives them: a write after it
// closed its standard output fails, said once, with the status that the program chose; under a
// file-size limit that explain was given, the program gets the signal of the limit.
TEST(Explain, PassesTheProgramsOwnFailuresOn)
{
    if (harness::emulated()) {
        GTEST_SKIP() << "a file is built for the machine that explain runs on, not this one";
    }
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
    Options limited = explainOptions({"--", "/usr/bin/yes"});
    limited.limits.push_back({RLIMIT_FSIZE, 4096});
    auto const outcome = harness::run(EXPLAIN_PATH, "", limited);
    EXPECT_EQ(outcome.exitCode, 128 + SIGXFSZ);
    EXPECT_EQ(outcome.err, "explain: yes was ended by signal " + std::to_string(SIGXFSZ) + " (" +
                               strsignal(SIGXFSZ) + ")\n");
    EXPECT_THAT(outcome.out, HasSubstr("\n4096 bytes, "));
}

// A program that leaves a child running in a session of its own ends explain when it ends: the
// child, which holds the output open, is stopped, and that is said.
TEST(Explain, StopsWhatAProgramLeavesRunning)
{
    if (harness::emulated()) {
        GTEST_SKIP() << "a file is built for the machine that explain runs on, not this one";
    }
    Options options = explainOptions({"--timeout", "30", std::string(DATA_DIR) + "/leaves.cpp"});
    options.timeLimit = std::chrono::seconds(45);
    auto const outcome = harness::run(EXPLAIN_PATH, "", options);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_THAT(outcome.out,
                HasSubstr("it left 1 program running when it ended, which explain stopped"));
    std::size_t const row = outcome.out.find("\n  | ");
    ASSERT_NE(row, std::string::npos) << outcome.out;
    pid_t const child = std::atoi(outcome.out.c_str() + row + 5);
    ASSERT_GT(child, 0) << outcome.out;
    EXPECT_EQ(kill(child, 0), -1) << "the child still runs";
}

// A reader that goes away, as head does, ends explain quietly, as by SIGPIPE, and its temporary
// files go with it.
TEST(Explain, EndsAsByTheSignalWhenItsReaderGoes)
{
    if (harness::emulated()) {
        GTEST_SKIP() << "a file is built for the machine that explain runs on, not this one";
    }
    support::Folder const folder("explain-reader");
    std::filesystem::create_directory(folder / "tmp");
    Options options;
    options.args = {"-c",
                    R"({ TMPDIR="$1" "$2" "$3" 2>"$4"; echo $? >"$5"; } | head -c 1 >/dev/null)",
                    "sh",
                    folder / "tmp",
                    EXPLAIN_PATH,
                    std::string(DATA_DIR) + "/big.cpp",
                    folder / "err",
                    folder / "status"};
    options.timeLimit = std::chrono::seconds(60);
    auto const outcome = harness::run("/bin/sh", "", options);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(harness::readFile(folder / "status"), std::to_string(128 + SIGPIPE) + "\n");
    EXPECT_EQ(harness::readFile(folder / "err"), "");
    EXPECT_TRUE(std::filesystem::is_empty(folder / "tmp"));
}

// The probe never waits on a lock of the program's while it holds its own, nor leaves its own
// held in a child: a thread that writes from inside fflush, under standard output's lock, while
// another allocates, a thread that loads a library whose constructor allocates, under the
// loader's lock, while another allocates from new stacks, and a threaded program that forks,
// each end as they do alone.
TEST(Explain, NeverWaitsOnTheProgramsLocks)
{
    if (harness::emulated()) {
        GTEST_SKIP() << "a file is built for the machine that explain runs on, not this one";
    }
    struct Case {
        char const* file;
        char const* argument;
        char const* says;
    };
    for (Case const& c : {Case{"contend.cpp", nullptr, " bytes, 2000 writes, "},
                          Case{"loads.cpp", CONSTRUCTS_PATH, "loaded$\n"},
                          Case{"forks.cpp", nullptr, "  | 50 children ended$\n"}}) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> arguments = {"--timeout", "60",
                                              std::string(DATA_DIR) + "/" + c.file};
        if (c.argument != nullptr) {
            arguments.insert(arguments.end(), {"--", c.argument});
        }
        Options options = explainOptions(arguments);
        options.timeLimit = std::chrono::seconds(90);
        auto const outcome = harness::run(EXPLAIN_PATH, "", options);
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_THAT(outcome.out, HasSubstr(c.says));
        EXPECT_THAT(outcome.out, HasSubstr(" 0 live at exit\n"));
    }
}

// A signal handler's write, caught while its own thread reports a write or an allocation, is
// made at once and reported in the order in which it reached the output: every row is a whole
// line of the program's, each of the handler's writes is its own write(2) in the handler, and the
// run is explained from its one run, with no strace (which a timer this fast would hold up).
// A handler's allocation is counted and reported likewise.
TEST(Explain, ReportsAHandlersWritesInTheirPlace)
{
    if (harness::emulated() || !support::callsCanBeCaught()) {
        GTEST_SKIP() << "the probe catches the calls of a native run, where the machine lets it";
    }
    auto const ticking = [](char const* how) {
        Options options =
            explainOptions({"--timeout", "30", std::string(DATA_DIR) + "/ticks.cpp", "--", how});
        options.timeLimit = std::chrono::seconds(60);
        return harness::run(EXPLAIN_PATH, "", options);
    };
    auto const outcome = ticking("writes");
    EXPECT_EQ(outcome.err, "");
    ASSERT_EQ(outcome.exitCode, 0);
    std::istringstream lines(outcome.out);
    int ticks = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  | ", 0) != 0) {
            continue;
        }
        std::string const row = line.substr(4);
        ticks += row == "tick$" ? 1 : 0;
        EXPECT_TRUE(row == "tick$" || row == "start$" || row == "ticked$" ||
                    (row.size() > 1 && row.back() == '$' &&
                     row.find_first_not_of("0123456789") == row.size() - 1))
            << "a row that is no line of the program's: " << row;
    }
    EXPECT_EQ(ticks, 200);
    EXPECT_THAT(outcome.out, HasSubstr(", 5 bytes, its own write(2) at ticks.cpp:24 in writes"));

    // A handler's allocations, made while its thread reports a write, are counted and marked
    // after it: one for each tick, never waiting for the lock that its own thread holds.
    auto const allocated = ticking("allocates");
    EXPECT_EQ(allocated.err, "");
    ASSERT_EQ(allocated.exitCode, 0);
    // One allocation a tick: 200, and those of a tick or two after the loop's last test.
    std::smatch totals;
    ASSERT_TRUE(
        std::regex_search(allocated.out, totals,
                          std::regex(", (\\d+) allocations, 1 live at most, 0 live at exit\n$")))
        << allocated.out;
    EXPECT_GE(std::stoi(totals[1]), 200);
    EXPECT_LE(std::stoi(totals[1]), 210);
}

// Files with odd names or of odd kinds: a name that begins with '-' is built as a file, a name
// that is one of explain's own files' builds beside them, and a folder or a FIFO that bears a
// source file's name is refused at once, named for what it is.
TEST(Explain, BuildsOrRefusesOddFilesForWhatTheyAre)
{
    if (harness::emulated()) {
        GTEST_SKIP() << "a file is built for the machine that explain runs on, not this one";
    }
    support::Folder const folder("explain-odd");
    std::string const hello = "#include <iostream>\nint main() { std::cout << \"odd\" << "
                              "std::endl; }\n";
    for (char const* name : {"-leading.cpp", "probe.o.cpp", "deps.cpp", "line\nend.cpp",
                             "<b>\x1b[31m.cpp", "\u00fcbung.cpp"}) {
        std::ofstream(folder / name) << hello;
    }
    // And output that a view shows in part as it is: a character in UTF-8, and a control byte,
    // which no view shows as it is.
    std::ofstream(folder / "bytes.cpp")
        << "#include <iostream>\nint main() { std::cout << \"caf\\xc3\\xa9\\a\" << "
           "std::endl; }\n";
    std::filesystem::create_directory(folder / "folder.cpp");
    ASSERT_EQ(mkfifo((folder / "fifo.cpp").c_str(), 0600), 0);
    struct Case {
        char const* name;
        int exitCode;
        std::string said; // on standard output, or standard error whole
        bool markdown = false;
    };
    // A name's control bytes never reach a terminal raw, nor its < a page as HTML, and a line end
    // in it breaks no report.
    std::string const odd = "<b>\x1b[31m.cpp";
    std::vector<Case> const cases = {
        {"-leading.cpp", 0, "  | odd$\n"},
        {"probe.o.cpp", 0, "  | odd$\n"},
        {"deps.cpp", 0, "  | odd$\n"},
        {"line\nend.cpp", 0, "explain line\\nend: output in | rows"},
        {odd.c_str(), 0, "explain <b>\\x1b[31m: output in | rows"},
        {odd.c_str(), 0, "## explain &lt;b>\\x1b[31m\n", true},
        // A name in UTF-8 is shown as it is, as text.
        {"\u00fcbung.cpp", 0, "explain \u00fcbung: output in | rows"},
        {"\u00fcbung.cpp", 0, "## explain \u00fcbung\n", true},
        {"bytes.cpp", 0, "  | caf\xc3\xa9\\x07$\n"},
        {"bytes.cpp", 0, "```text\ncaf\xc3\xa9\\x07\n```\n", true},
        {"folder.cpp", 1, "explain: folder.cpp is a folder, not a source file\n"},
        {"fifo.cpp", 1, "explain: fifo.cpp is not a regular file, and so no source file\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Run from the folder, so that the name reaches explain as it is.
        Options options;
        options.args = {"-c", R"(cd "$1" && shift && exec "$@")", "sh", folder / ""};
        options.args.insert(options.args.end(), {EXPLAIN_PATH, "--timeout", "30"});
        if (c.markdown) {
            options.args.emplace_back("--markdown");
        }
        options.args.emplace_back(c.name);
        options.timeLimit = std::chrono::seconds(60);
        auto const outcome = harness::run("/bin/sh", "", options);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        if (c.exitCode == 0) {
            EXPECT_THAT(outcome.out, HasSubstr(c.said));
            EXPECT_THAT(outcome.out, Not(HasSubstr("\x1b")));
        } else {
            EXPECT_EQ(outcome.err, c.said);
        }
    }
}

// Output and source in UTF-8 are shown as text in every view, and a byte that is no part of a
// UTF-8 character as \xNN, so that a page is valid UTF-8 whatever the program wrote or its
// source holds.
TEST(Explain, ShowsUtf8AsTextAndOtherBytesEscaped)
{
    if (harness::emulated()) {
        GTEST_SKIP() << "a file is built for the machine that explain runs on, not this one";
    }
    std::string const greeting = std::string(DATA_DIR) + "/greeting.cpp";
    std::string const source = harness::readFile(greeting);
    ASSERT_NE(harness::validUtf8(source), source) << "the fixture holds a byte that is no UTF-8";
    struct Case {
        char const* view;
        std::vector<std::string> said; // each somewhere in the view
    };
    std::vector<Case> const cases = {
        {"",
         {"  | Gr\u00fc\u00dfe$\n", "  | caf\\xe9$\n",
          "\n        std::cout << \"Gr\u00fc\u00dfe\" << std::endl;\n"}},
        {"--markdown", {"```text\nGr\u00fc\u00dfe\ncaf\\xe9\n```\n"}},
        {"--html",
         {">Gr\u00fc\u00dfe<span class=\"end\">$</span>", R"(>caf\xe9<span class="end">$</span>)",
          "<code>    std::cout &lt;&lt; &quot;Gr\u00fc\u00dfe&quot; &lt;&lt; std::endl;</code>",
          "this comment does: caf\\xe9. "}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.view);
        std::vector<std::string> args = {greeting};
        if (*c.view != '\0') {
            args.insert(args.begin(), c.view);
        }
        auto const outcome = harness::run(EXPLAIN_PATH, "", explainOptions(args));
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.exitCode, 0);
        for (std::string const& said : c.said) {
            EXPECT_THAT(outcome.out, HasSubstr(said));
        }
        EXPECT_EQ(harness::validUtf8(outcome.out), outcome.out) << "not valid UTF-8";
    }
}

// The probe's report takes no descriptor of the program's: the program's first open gets 3, as
// by hand. Its one write, at the end of the run, has no line of the program's, which is no
// reason to say that explain's own build of it lacks debug information.
TEST(Explain, LeavesTheProgramItsDescriptors)
{
    if (harness::emulated()) {
        GTEST_SKIP() << "a file is built for the machine that explain runs on, not this one";
    }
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
// reads fails as it fails alone, with its own error line and status, and one that reads nothing
// runs as ever.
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
    if (!harness::emulated()) { // a file is built for the machine that explain runs on
        explaining.args = {std::string(DATA_DIR) + "/vector.cpp"};
        auto const vector = harness::run(EXPLAIN_PATH, "", explaining);
        EXPECT_EQ(vector.err, "");
        EXPECT_EQ(vector.exitCode, 0);
        EXPECT_THAT(vector.out, HasSubstr("\n24 bytes, 1 write, 4 allocations"));
    }
}

// Run from the build tree, explain builds a program's probed build again when a source of the
// program is newer, so that it never shows the figures of an older source; the build's messages
// go to standard error.
TEST(Explain, RebuildsAProbedBuildOlderThanItsSource)
{
    if (harness::emulated()) {
        GTEST_SKIP() << "the build runs on the machine that explain is built on, not this one";
    }
    std::string const probed = support::program("keyorder").probed;
    // The program's own source, or the probe's, that it is linked with.
    for (char const* newer : {KEYORDER_SOURCE, PROBE_SOURCE}) {
        SCOPED_TRACE(newer);
        auto const source = std::filesystem::last_write_time(newer);
        std::filesystem::last_write_time(probed, source - std::chrono::hours(1));
        auto outcome = harness::run(EXPLAIN_PATH, "", explainOptions({"keyorder"}));
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_THAT(outcome.err, HasSubstr("keyorder_probed"));
        EXPECT_GE(std::filesystem::last_write_time(probed), source);
        // Up to date, it is not built again.
        EXPECT_EQ(harness::run(EXPLAIN_PATH, "", explainOptions({"keyorder"})).err, "");
    }
}

// The probe loaded into a program built elsewhere is the program's alone: the program's
// environment holds neither LD_PRELOAD nor a variable of the probe's, as when it is run by hand,
// so a program that it starts through the shell loads no probe, and each write is told apart as
// the program's own or the other program's.
TEST(Explain, LoadsTheProbeIntoTheProgramAlone)
{
    if (harness::emulated() || !PRELOAD_PROBE) {
        GTEST_SKIP() << "no probe to load here: an emulator's or a sanitizer build";
    }
    // After --, or named by its path alone.
    for (std::vector<std::string> const& args :
         {std::vector<std::string>{"--", "/usr/bin/env"}, {"/usr/bin/env"}}) {
        auto const env = harness::run(EXPLAIN_PATH, "", explainOptions(args));
        EXPECT_EQ(env.exitCode, 0) << env.err;
        EXPECT_THAT(env.out, HasSubstr("  | PATH="));
        EXPECT_THAT(env.out, Not(HasSubstr("LD_PRELOAD")));
        EXPECT_THAT(env.out, Not(HasSubstr("ALLOC_PROBE_")));
    }

    auto const started = harness::run(EXPLAIN_PATH, "", explainOptions({"--", STARTED_PLAIN_PATH}));
    EXPECT_EQ(started.err, "");
    auto const writes = saying(support::marksIn(started.out), ": write ");
    ASSERT_EQ(writes.size(), 4U) << started.out;
    for (std::size_t w = 0; w < writes.size(); ++w) {
        bool const other =
            writes[w].find("by another program that it started") != std::string::npos;
        EXPECT_EQ(other, w == 2) << writes[w];
    }
}

// A program built elsewhere, a learner's multi-file exercise say, with the probe loaded into it:
// explained as the four are, its lines where it has debug information, and said once where it
// has none; a statically linked one cannot take the probe, and explain says what will do.
TEST(Explain, ExplainsAProgramBuiltElsewhere)
{
    if (harness::emulated() || !PRELOAD_PROBE) {
        GTEST_SKIP() << "no probe to load here: an emulator's or a sanitizer build";
    }
    auto const plain =
        harness::run(EXPLAIN_PATH, "", explainOptions({"--", VECTOR_PLAIN_PATH, "a", "b"}));
    EXPECT_EQ(plain.err, "");
    EXPECT_THAT(plain.out, HasSubstr("  | 5 elements, 2 arguments$\n"));
    EXPECT_THAT(plain.out, HasSubstr("\n24 bytes, 1 write, 4 allocations, 2 live at most"));
    EXPECT_EQ(saying(saying(support::marksIn(plain.out), " allocated, "),
                     ", std::vector push_back at vector.cpp:10 in main")
                  .size(),
              4U)
        << plain.out;

    auto const bare = harness::run(EXPLAIN_PATH, "", explainOptions({"--", VECTOR_BARE_PATH}));
    EXPECT_EQ(bare.exitCode, 0);
    EXPECT_THAT(bare.out,
                HasSubstr("\n(source lines left out: vector_bare has no debug information "
                          "(build it with -g))\n"));

    auto const linked = harness::run(EXPLAIN_PATH, "", explainOptions({"--", VECTOR_STATIC_PATH}));
    support::expectFailure(linked, {"",
                                    std::string("explain: ") + VECTOR_STATIC_PATH +
                                        " is statically linked, so the probe cannot be loaded "
                                        "into it: explain its source with explain FILE.cpp, or "
                                        "link it with the probe\n",
                                    1});
}

// The teacher's exercise as a comparison: a table listed through a function that takes it by
// value, against the same function taking a const&. Only what differs is marked as one run's:
// the listing copies, made and released, and the totals; every write, and the table's own
// entries, are marked once, as both runs'.
TEST(Explain, ComparesTwoRunsMarkByMark)
{
    if (harness::emulated()) {
        GTEST_SKIP() << "a file is built for the machine that explain runs on, not this one";
    }
    auto const folder = std::filesystem::path(::testing::TempDir()) /
                        ("explain-compare-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string const source = harness::readFile(std::string(DATA_DIR) + "/listing.cpp");
    std::string const byValue = "std::map<std::string, int> table)";
    ASSERT_THAT(source, HasSubstr(byValue));
    std::string byReference = source;
    byReference.replace(source.find(byValue), byValue.size(),
                        "std::map<std::string, int> const& table)");
    std::ofstream((folder / "before.cpp").string()) << source;
    std::ofstream((folder / "after.cpp").string()) << byReference;
    auto const outcome = harness::run(EXPLAIN_PATH, "",
                                      explainOptions({"--compare", (folder / "before.cpp").string(),
                                                      (folder / "after.cpp").string()}));
    std::filesystem::remove_all(folder);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exitCode, 0);
    std::vector<std::string> const marks = support::marksIn(outcome.out);
    auto const signed_ = [&](char sign) {
        std::vector<std::string> found;
        std::copy_if(marks.begin(), marks.end(), std::back_inserter(found),
                     [&](std::string const& mark) { return mark.front() == sign; });
        return found;
    };
    // Each listing's copy of the two entries, made as the call begins and released as it ends.
    std::vector<std::string> const before = signed_('-');
    EXPECT_EQ(before.size(), 4U) << outcome.out;
    EXPECT_EQ(saying(before, ", std::map copy at before.cpp:18 in main").size(), 1U) << outcome.out;
    EXPECT_EQ(saying(before, ", std::map copy at before.cpp:19 in main").size(), 1U) << outcome.out;
    EXPECT_EQ(saying(before, ", std::map destroyed at before.cpp:").size(), 2U) << outcome.out;
    EXPECT_TRUE(signed_('+').empty()) << outcome.out;
    EXPECT_EQ(saying(marks, ": write ").size(), 2U) << "each write once, as both runs'";
    EXPECT_THAT(outcome.out,
                HasSubstr("\n- before: 18 bytes, 2 writes, 6 allocations, 4 live at most"));
    EXPECT_THAT(outcome.out,
                HasSubstr("\n+ after: 18 bytes, 2 writes, 2 allocations, 2 live at most"));
}

// A compare aligns the two outputs as a diff does: a row that one run alone writes is its own,
// and the rows and marks after it are both runs' again; and a mark that one run makes at another
// row than the other has moved. Notes and a page show the same lines.
TEST(Explain, ComparesTwoOutputsRowByRow)
{
    if (harness::emulated()) {
        GTEST_SKIP() << "a file is built for the machine that explain runs on, not this one";
    }
    support::Folder const folder("explain-diff");
    auto const program = [](std::string const& body) {
        return "#include <iostream>\nint main()\n{\n" + body + "}\n";
    };
    std::string const one = "    std::cout << \"one\" << std::endl;\n";
    std::string const two = "    std::cout << \"two\\n\";\n";
    std::string const block = "    delete new int(1);\n";
    struct Case {
        char const* what;
        std::string first;
        std::string second;
        std::vector<std::string> said; // in order
    };
    std::vector<Case> const cases = {
        {"a row more, first",
         program(one),
         program("    std::cout << \"zero\" << std::endl;\n" + one),
         {"+ | zero$\n+ @ byte 5: write 5 bytes, std::endl at second.cpp:4 in main",
          "\n  | one$\n  @ byte 4: write 4 bytes, std::endl at first.cpp:4 in main"}},
        {"a block made a row later",
         program("    std::cout << \"one\\n\" << std::flush;\n" + block + two),
         program("    std::cout << \"one\\n\" << std::flush;\n" + two + block),
         {"\n  | one$\n",
          "\n- @ byte 4: 1 allocated, 4 bytes: 1 live at first.cpp:5 in main: "
          "delete new int(1); (moved to byte 8)\n",
          "\n  | two$\n",
          "+ @ byte 8: 1 allocated, 4 bytes: 1 live at second.cpp:6 in main: "
          "delete new int(1); (moved from byte 4)\n"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const first = folder.write("first.cpp", c.first);
        std::string const second = folder.write("second.cpp", c.second);
        auto const outcome =
            harness::run(EXPLAIN_PATH, "", explainOptions({"--compare", first, second}));
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.exitCode, 0);
        std::size_t at = 0;
        for (std::string const& piece : c.said) {
            std::size_t const found = outcome.out.find(piece, at);
            ASSERT_NE(found, std::string::npos) << piece << "\nin order in\n" << outcome.out;
            at = found + piece.size();
        }
    }

    // For notes, the same lines in a diff's fenced block; for a page, each line of a run its own.
    std::string const first = folder.write("first.cpp", cases.front().first);
    std::string const second = folder.write("second.cpp", cases.front().second);
    // The view's option goes anywhere among explain's own, before, after or between the two.
    for (auto const& [view, said] : std::vector<std::pair<std::string, std::string>>{
             {"--markdown", "\n```diff\n+ | zero$\n+ @ byte 5: write 5 bytes, std::endl"},
             {"--html", "<span class=\"second\">+ | zero$</span>\n"}}) {
        for (std::vector<std::string> const& args : {
                 std::vector<std::string>{view, "--compare", first, second},
                 {"--compare", view, first, second},
                 {"--compare", first, view, second},
                 {"--compare", first, second, view},
                 {"--compare", view, "--", first, second},
             }) {
            SCOPED_TRACE(::testing::PrintToString(args));
            auto const outcome = harness::run(EXPLAIN_PATH, "", explainOptions(args));
            EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
            EXPECT_THAT(outcome.out, HasSubstr(said));
        }
    }
}

} // namespace
