// What a program sees under explain is what it sees in a plain run from the same shell: the
// descriptors that the shell passed on, its standard error, and the environment, as a fixture
// that says what it was started with tells them.
#include "support.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// What a started program said of itself: its lines that begin "sees: ".
std::vector<std::string> factsIn(std::string const& err)
{
    std::vector<std::string> facts;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("sees: ", 0) == 0) {
            facts.push_back(line);
        }
    }
    return facts;
}

// Takes out of the facts of a run under explain the descriptor of the probe's report, a socket
// that no plain run has, which the probe keeps closed on exec; returns how many it took out.
std::size_t dropReport(std::vector<std::string>& facts, std::vector<std::string> const& plain)
{
    auto const isReport = [&](std::string const& fact) {
        return fact.rfind("sees: fd ", 0) == 0 && fact.find(" socket:[") != std::string::npos &&
               std::find(plain.begin(), plain.end(), fact) == plain.end();
    };
    auto const reports =
        static_cast<std::size_t>(std::count_if(facts.begin(), facts.end(), isReport));
    facts.erase(std::remove_if(facts.begin(), facts.end(), isReport), facts.end());
    return reports;
}

// How a program is started plainly: the environment added to this process's, and the files of
// its standard output and error and of its log.
struct Plainly {
    std::vector<std::string> env;
    std::string out;
    std::string err;
    std::string log;
};

// Starts `argv` as a shell would, with `how.env` added to this process's environment, standard
// input from /dev/null, standard output and error to their files and descriptors 3 and 7 open
// on the log for appending, and waits for it to end, two minutes at most.
void startPlainly(std::vector<std::string> argv, Plainly const& how)
{
    std::vector<std::string> const& env = how.env;
    std::string const& out = how.out;
    std::string const& err = how.err;
    std::string const& log = how.log;
    std::vector<std::string> environment = env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view const existing = *entry;
        std::string_view const name = existing.substr(0, existing.find('=') + 1);
        bool replaced = false;
        for (auto const& added : env) {
            replaced = replaced || std::string_view(added).substr(0, name.size()) == name;
        }
        if (!replaced) {
            environment.emplace_back(existing);
        }
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (auto& word : argv) {
        args.push_back(word.data());
    }
    args.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ASSERT_EQ(posix_spawn_file_actions_init(&actions), 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    for (int const fd : {3, 7}) {
        posix_spawn_file_actions_addopen(&actions, fd, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
    }
    pid_t pid = -1;
    int const started =
        posix_spawn(&pid, args.front(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(started, 0) << "cannot start " << argv.front();
    auto const until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << argv.front() << " did not end in time";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << argv.front() << " ended with status " << status;
}

std::string contentsOf(std::string const& path)
{
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Starts `argv` as a terminal's shell does, in a session of its own whose controlling terminal
// is a new pseudo-terminal of `rows` by `cols`, with it in its foreground on standard input,
// output and error, and returns what reached the terminal once it has ended, with no carriage
// returns; waits two minutes at most.
std::string atATerminal(std::vector<std::string> argv, unsigned short rows, unsigned short cols)
{
    int const master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_NE(master, -1);
    if (master == -1 || grantpt(master) != 0 || unlockpt(master) != 0) {
        return {};
    }
    std::string const terminal = ptsname(master);
    winsize const size{rows, cols, 0, 0};
    EXPECT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (auto& word : argv) {
        args.push_back(word.data());
    }
    args.push_back(nullptr);
    pid_t const pid = fork();
    if (pid == 0) {
        int const fd = setsid() == -1 ? -1 : open(terminal.c_str(), O_RDWR);
        if (fd == -1 || ioctl(fd, TIOCSCTTY, 0) != 0 || dup2(fd, 0) == -1 || dup2(fd, 1) == -1 ||
            dup2(fd, 2) == -1) {
            _exit(126);
        }
        close(fd);
        execv(args.front(), args.data());
        _exit(126);
    }
    std::string shown;
    auto const until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    std::vector<char> buffer(4096);
    // The terminal reads as an error (EIO) once the last process that has it open is gone.
    while (std::chrono::steady_clock::now() < until) {
        pollfd polled{master, POLLIN, 0};
        if (poll(&polled, 1, 100) <= 0) {
            continue;
        }
        ssize_t const got = read(master, buffer.data(), buffer.size());
        if (got <= 0) {
            break;
        }
        shown.append(buffer.data(), static_cast<std::size_t>(got));
    }
    close(master);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    shown.erase(std::remove(shown.begin(), shown.end(), '\r'), shown.end());
    return shown;
}

// At a terminal, with --terminal, the program's standard input is a terminal with the size of
// explain's, in whose foreground it is; its standard output is one of that size too; and its
// standard error is explain's own terminal.
TEST(PlainRun, AtATerminalTheProgramSeesATerminalRunsTerminal)
{
    SKIP_UNDER_EMULATOR(); // it has explain build the fixture, and starts it by its path
    std::vector<std::string> const plain = factsIn(atATerminal({SEES_PLAIN_PATH}, 31, 97));
    ASSERT_THAT(plain, ::testing::Contains("sees: terminal 0 tty 1 size 31x97 foreground 1"));
    std::string const shown =
        atATerminal({EXPLAIN_PATH, "--terminal", std::string(DATA_DIR) + "/sees.cpp"}, 31, 97);
    std::vector<std::string> explained = factsIn(shown);
    EXPECT_LE(dropReport(explained, plain), 1U);
    EXPECT_EQ(explained, plain) << shown;
}

// One way of running the fixture under explain, against the fixture run plainly, with the same
// environment added to both; each fact that the fixture says must be the same. The strace way of
// watching turns LeakSanitizer off, after the user's own options, where the user did not say.
TEST(PlainRun, TheProgramSeesWhatAPlainRunSees)
{
    SKIP_UNDER_EMULATOR(); // it has explain build the fixture, and starts it by its path
    struct Case {
        char const* what;
        std::vector<std::string> explainArgs; // after explain, before the fixture
        bool fromSource;                      // explain builds the fixture's source
        std::vector<std::string> env;
    };
    std::vector<Case> cases = {
        {"a file of one's own", {}, true, {}},
        {"with the user's own sanitizer options",
         {"--terminal"},
         true,
         {"ASAN_OPTIONS=abort_on_error=1"}},
        {"with the user's own leak check",
         {"--terminal"},
         true,
         {"ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"}},
    };
    if (PRELOAD_PROBE) {
        cases.push_back({"--run, with a preload of the user's",
                         {"--run"},
                         false,
                         {std::string("LD_PRELOAD=") + CONSTRUCTS_PATH}});
    }
    support::Folder const folder("plain-run");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const log = folder / "log";
        std::string const err = folder / "err";
        Plainly const how{c.env, folder / "out", err, log};
        startPlainly({SEES_PLAIN_PATH}, how);
        std::vector<std::string> plain = factsIn(contentsOf(err));
        std::vector<std::string> argv = {EXPLAIN_PATH};
        argv.insert(argv.end(), c.explainArgs.begin(), c.explainArgs.end());
        argv.emplace_back(c.fromSource ? std::string(DATA_DIR) + "/sees.cpp" : SEES_PLAIN_PATH);
        startPlainly(argv, how);
        std::vector<std::string> explained = factsIn(contentsOf(err));
        EXPECT_LE(dropReport(explained, plain), 1U) << contentsOf(err);
        // With --terminal, standard output is a terminal, which is what that option is for.
        if (c.explainArgs == std::vector<std::string>{"--terminal"}) {
            auto const terminal = [](std::string const& fact) {
                return fact.rfind("sees: terminal 1 tty 1 ", 0) == 0;
            };
            explained.erase(std::remove_if(explained.begin(), explained.end(), terminal),
                            explained.end());
            plain.erase(std::remove_if(plain.begin(), plain.end(),
                                       [](std::string const& fact) {
                                           return fact.rfind("sees: terminal 1 tty 0 ", 0) == 0;
                                       }),
                        plain.end());
        }
        ASSERT_EQ(explained.size(), plain.size()) << contentsOf(err);
        for (std::size_t i = 0; i < plain.size(); ++i) {
            std::string const asan = "sees: ASAN_OPTIONS ";
            if (plain[i].rfind(asan, 0) == 0 &&
                plain[i].find("detect_leaks=") == std::string::npos) {
                std::string const own = plain[i].substr(asan.size());
                std::string added = asan;
                added += own == "(none)" ? "" : own + ":";
                added += "detect_leaks=0";
                EXPECT_THAT(explained[i], ::testing::AnyOf(plain[i], added));
                continue;
            }
            EXPECT_EQ(explained[i], plain[i]);
        }
        // Both runs wrote to the log that the shell opened on descriptors 3 and 7.
        EXPECT_EQ(support::countOf(contentsOf(log), "sees: logged\n"), 4U);
        (void)std::remove(log.c_str());
    }
}

// Stopped as a shell's job (Ctrl-Z) for longer than the program's time limit, and continued
// (fg), explain stops the program with it: the program has not missed its limit, and ends as it
// would have.
TEST(PlainRun, StoppedAsAJobTheProgramStopsAndItsTimeDoesNotCount)
{
    SKIP_UNDER_EMULATOR(); // it has explain build the fixture, and starts it by its path
    harness::Options options;
    options.args = {"--timeout", "3", std::string(DATA_DIR) + "/rests.cpp"};
    options.timeLimit = std::chrono::minutes(2);
    // Built first, so that the second run is the program's from its start.
    harness::Outcome const built = harness::run(EXPLAIN_PATH, "", options);
    ASSERT_EQ(built.exitCode, 0) << built.err;
    harness::Child explain(EXPLAIN_PATH, options);
    explain.closeInput();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    explain.signal(SIGTSTP);
    std::this_thread::sleep_for(std::chrono::seconds(4));
    explain.signal(SIGCONT);
    harness::Outcome const outcome = explain.finish();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.err, ::testing::Not(::testing::HasSubstr("did not end")));
    EXPECT_THAT(outcome.out, ::testing::HasSubstr("rested$"));
}

} // namespace
