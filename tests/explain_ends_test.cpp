// How a run ends, shown to where it ended: at the time limit with where it was, by a crash with
// what its buffer lost, again under strace where it blocks the probe's signal, interrupted, or
// with its reader gone.
#include "explaining.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using explaining::explainOptions;
using harness::Options;

// Whether a child of process `parent` is in a read of its standard input, waited for up to ten
// seconds: as /proc tells each child's system call.
bool readingItsInput(pid_t parent)
{
    std::string const reading = std::to_string(SYS_read) + " 0x0 ";
    std::string const children =
        "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream listed(children);
        for (pid_t child = 0; listed >> child;) {
            std::ifstream call("/proc/" + std::to_string(child) + "/syscall");
            std::string line;
            if (std::getline(call, line) && line.rfind(reading, 0) == 0) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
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
    SKIP_UNDER_EMULATOR();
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
        // A handler of quick_exit writes after the call, before the end: its write is seen,
        // in the one run.
        {"quickhandled.cpp",
         {},
         5,
         "",
         {"  @ byte 8: write 1 of 1, 8 bytes, its own write(2)",
          "\n(it ended by quick_exit, which flushes nothing, at quickhandled.cpp:19 in main: "
          "std::quick_exit(5);)\n"}},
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
    SKIP_UNDER_EMULATOR();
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
    std::string const compiler = explaining::compilerByPath();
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

// A program that runs itself again by exec: what it wrote before the exec is its own, at its line;
// the image that the exec made is a program that explain does not watch, whose write at its end
// is said to be that of the program that it replaced itself with, and the heading says so, not
// that it started another.
TEST(Explain, SaysARunThatExecsItselfWroteTwice)
{
    SKIP_UNDER_EMULATOR(); // /proc/self/exe is the emulator there
    auto const outcome = harness::run(
        EXPLAIN_PATH, "", explainOptions({"--json", std::string(DATA_DIR) + "/again.cpp"}));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(support::outputOf(outcome.out), "first\nsecond\n");
    std::string const leftOut = support::lineOf(outcome.out, "run")["leftOut"].text;
    EXPECT_THAT(leftOut, HasSubstr("it replaced itself with another program by exec"));
    EXPECT_THAT(leftOut, Not(HasSubstr("it started another program")));
    auto const writes = support::ofEvent(support::marksOf(outcome.out), "write");
    ASSERT_EQ(writes.size(), 2U) << outcome.out;
    EXPECT_EQ(writes.back().cause, "by the program that it replaced itself with");
    if (explaining::seesStacks()) {
        EXPECT_EQ(writes.front().line, 11);
    }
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
        // The file comes before the program starts: where there is a view of where it was, the
        // program is let start and reach its read first, however slowly a loaded machine starts it.
        if (support::callsCanBeCaught()) {
            EXPECT_TRUE(readingItsInput(child.pid())) << "the program never began to read";
        }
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

// A reader that goes away, as head does, ends explain quietly, as by SIGPIPE, and its temporary
// files go with it.
TEST(Explain, EndsAsByTheSignalWhenItsReaderGoes)
{
    SKIP_UNDER_EMULATOR();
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

} // namespace
