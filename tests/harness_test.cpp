// The harness running a child: its time limit; what it leaves behind when a child cannot start;
// and what it leaves of its caller's process, which is all of it.
#include "harness.h"
#include "support.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// A child that never ends is killed at the time limit, and the outcome says so.
TEST(Child, IsKilledAtItsTimeLimit)
{
    harness::Options options;
    options.timeLimit = std::chrono::milliseconds(300);
    harness::Child child(support::program("maxthree").path, options); // its input stays open
    auto const started = std::chrono::steady_clock::now();
    auto const outcome = child.finish();
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_EQ(outcome.signal, SIGKILL);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// A child stopped, as by Ctrl-Z at its terminal, for longer than its time limit, and then
// continued, has not missed its limit: the time that it is stopped does not count.
TEST(Child, IsNotTimedWhileStopped)
{
    harness::Options options;
    options.timeLimit = std::chrono::seconds(1);
    support::Program const& maxthree = support::program("maxthree");
    harness::Child child(maxthree.path, options, maxthree.inputText());
    child.closeInput();
    child.signal(SIGSTOP);
    std::thread continuing([&] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        try {
            child.signal(SIGCONT);
        } catch (std::runtime_error const&) {
            // killed at its limit already, which the outcome says
        }
    });
    auto const outcome = child.finish();
    continuing.join();
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.exitCode, 0);
}

// Whether process `pid` has ended: it is gone, or a zombie that no one has collected yet.
bool ended(std::string const& pid)
{
    std::string stat;
    try {
        stat = harness::readFile("/proc/" + pid + "/stat");
    } catch (std::runtime_error const&) {
        return true;
    }
    std::size_t const name = stat.rfind(')');
    return name != std::string::npos && stat.compare(name + 1, 3, " Z ") == 0;
}

// Whatever a child starts ends with it: a program that it leaves running with its output open
// neither holds the run until the time limit nor outlives it, and a child killed at the time
// limit takes what it started with it, under strace as much as without.
TEST(Child, TakesWhatItStartedWithIt)
{
    SKIP_UNDER_EMULATOR();
    struct Case {
        char const* what;
        char const* script;
        harness::Trace trace;
        bool timedOut;
    };
    std::vector<Case> const cases = {
        {"left running", "sleep 30 & echo $!", harness::Trace::None, false},
        {"at the time limit", "sleep 30 & echo $!; wait", harness::Trace::None, true},
        {"at the time limit, traced", "sleep 30 & echo $!; wait", harness::Trace::Calls, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        harness::Options options;
        options.args = {"-c", c.script};
        options.trace = c.trace;
        options.timeLimit = std::chrono::milliseconds(c.timedOut ? 500 : 10000);
        auto const started = std::chrono::steady_clock::now();
        auto const outcome = harness::run("/bin/sh", "", options);
        EXPECT_EQ(outcome.timedOut, c.timedOut);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        std::string const pid = outcome.out.substr(0, outcome.out.find('\n'));
        ASSERT_FALSE(pid.empty());
        for (int i = 0; i < 100 && !ended(pid); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(ended(pid)) << "sleep " << pid << " is still running";
    }
}

// A caller made the subreaper of what a child leaves, for the child's run, is as it was once the
// child is gone: no longer one where it was not, still one where it was.
TEST(Child, LeavesItsCallerTheSubreaperThatItWas)
{
    SKIP_UNDER_EMULATOR(); // which may refuse to make a subreaper
    int before = 0;
    ASSERT_EQ(prctl(PR_GET_CHILD_SUBREAPER, &before), 0);
    for (int const already : {0, 1}) {
        SCOPED_TRACE(already != 0 ? "a subreaper already" : "no subreaper");
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, already), 0);
        harness::Options options;
        options.args = {"-c", "sleep 30 & echo $!"};
        options.stopLeftRunning = true;
        int during = 0;
        {
            harness::Child child("/bin/sh", options, "");
            ASSERT_EQ(prctl(PR_GET_CHILD_SUBREAPER, &during), 0);
            child.closeInput();
            static_cast<void>(child.finish());
        }
        int after = -1;
        ASSERT_EQ(prctl(PR_GET_CHILD_SUBREAPER, &after), 0);
        EXPECT_NE(during, 0) << "a subreaper while it runs";
        EXPECT_EQ(after, already);
    }
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, before), 0);
}

// An environment variable of the test process, set for the life of one object.
class ScopedVariable {
  public:
    ScopedVariable(char const* name, char const* value) : name_(name)
    {
        char const* const old = std::getenv(name);
        hadOld_ = old != nullptr;
        old_ = hadOld_ ? old : "";
        setenv(name, value, 1);
    }
    ScopedVariable(ScopedVariable const&) = delete;
    ScopedVariable& operator=(ScopedVariable const&) = delete;
    ~ScopedVariable()
    {
        (void)(hadOld_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_));
    }

  private:
    char const* name_;
    std::string old_;
    bool hadOld_ = false;
};

// A child that cannot start leaves no temporary file: the harness's files are owned from the
// moment they are made.
TEST(Child, LeavesNoFileWhenItCannotStart)
{
    auto const folder =
        std::filesystem::path(::testing::TempDir()) / ("harness-start-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ScopedVariable const tmpdir("TMPDIR", folder.c_str());
    struct Case {
        char const* what;
        char const* program;
        harness::Sink sink;
        char const* path; // the PATH, which strace is looked for on
    };
    std::vector<Case> const cases = {
        {"a program that is not there", "/nonexistent/program", harness::Sink::File, "/usr/bin"},
        {"strace missing", support::program("squarecall").path, harness::Sink::Terminal,
         "/nonexistent"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedVariable const path("PATH", c.path);
        harness::Options options;
        options.sink = c.sink;
        EXPECT_THROW(harness::run(c.program, "", options), std::exception);
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
    std::filesystem::remove_all(folder);
}

// The harness changes nothing of the process that uses it: a standard descriptor that its
// caller closed stays closed, as none of the harness's own takes its place, and SIGPIPE stays
// at its default, although a child that stops reading makes the harness's writes fail.
TEST(Child, ChangesNothingOfItsCallersProcess)
{
    ASSERT_NE(std::signal(SIGPIPE, SIG_DFL), SIG_ERR);
    int const saved = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    ASSERT_NE(saved, -1);
    close(STDIN_FILENO);
    auto const& keyorder = support::program("keyorder");
    auto const outcome = harness::run(keyorder.path, std::string(1 << 20, 'x'));
    bool const stillClosed = fcntl(STDIN_FILENO, F_GETFD) == -1;
    dup2(saved, STDIN_FILENO);
    close(saved);
    support::expectSuccess(outcome, keyorder.transcript());
    EXPECT_TRUE(stillClosed);
    struct sigaction sigpipe {};
    sigaction(SIGPIPE, nullptr, &sigpipe);
    EXPECT_EQ(sigpipe.sa_handler, SIG_DFL);
}

// A child given a descriptor as its standard input shares it with its caller, as one started by
// a shell does: it reads from the caller's offset and leaves the offset where it stops reading.
TEST(Child, SharesAGivenInputWithItsCaller)
{
    support::Folder const folder("given-input");
    std::string const path = folder.write("lines", "one\ntwo\nthree\n");
    struct Case {
        char const* script;
        off_t from;
        char const* out;
        off_t left;
    };
    for (Case const& c : {Case{"read -r a; echo \"$a\"", 0, "one\n", 4},
                          Case{"read -r a; echo \"$a\"", 4, "two\n", 8},
                          Case{"read -r a; read -r b; echo \"$a $b\"", 4, "two three\n", 14}}) {
        SCOPED_TRACE(c.script);
        harness::Fd const input = harness::owned(open(path.c_str(), O_RDONLY | O_CLOEXEC), "open");
        ASSERT_EQ(lseek(input.get(), c.from, SEEK_SET), c.from);
        harness::Options options;
        options.args = {"-c", c.script};
        options.source = harness::Source::Given;
        options.inputFrom = input.get();
        options.native = true;
        auto const outcome = harness::run("/bin/sh", "", options);
        support::expectSuccess(outcome, c.out);
        EXPECT_EQ(lseek(input.get(), 0, SEEK_CUR), c.left);
    }
}

} // namespace
