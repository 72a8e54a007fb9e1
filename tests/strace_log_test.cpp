// strace's log as explain and the harness read it: each kind of line that strace writes, and
// what is read of it, odd and malformed lines included; and the options strace is run with.
#include "strace_log.h"
#include "traced_processes.h"

#include <cstddef>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;

// strace's log of a run with threads and a child: every call whole where it ended, with the
// thread that made it and the frames under it, whatever the width of the thread's id.
TEST(StraceLog, PutsEachCallWholeWithItsThread)
{
    std::string const log = "812   1.5 write(1, \"\"..., 2 <unfinished ...>\n"
                            "12345 1.6 write(1, \"\"..., 3) = 3\n"
                            " > /lib/libc.so.6(__write+0x4f) [0xf838f]\n"
                            "812   1.7 <... write resumed>) = 2\n"
                            " > /lib/libc.so.6(__write+0x4f) [0xf838f]\n"
                            " > /bin/a.out(main+0x10) [0x1010]\n"
                            "1.8 read(0, \"\"..., 10) = 0\n";
    std::vector<std::pair<long, std::string>> lines;
    for (auto const& line : harness::tracedLines(log)) {
        lines.emplace_back(line.thread, line.text);
    }
    std::vector<std::pair<long, std::string>> const expected = {
        {12345, "1.6 write(1, \"\"..., 3) = 3"},
        {12345, " > /lib/libc.so.6(__write+0x4f) [0xf838f]"},
        {812, "1.5 write(1, \"\"..., 2) = 2"},
        {812, " > /lib/libc.so.6(__write+0x4f) [0xf838f]"},
        {812, " > /bin/a.out(main+0x10) [0x1010]"},
        {0, "1.8 read(0, \"\"..., 10) = 0"}};
    EXPECT_EQ(lines, expected);
}

// A line that resumes no call of its thread, or a call that never resumes, is no call made whole:
// the first is passed on as it is, the second not at all.
TEST(StraceLog, LeavesAResumptionWithoutItsBeginningAsItIs)
{
    std::string const log = "7 2.0 <... read resumed>) = 4\n"
                            "8 2.1 write(1, \"\"..., 5 <unfinished ...>\n"
                            "9 2.2 --- SIGSYS {si_signo=SIGSYS} ---\n";
    std::vector<std::pair<long, std::string>> lines;
    for (auto const& line : harness::tracedLines(log)) {
        lines.emplace_back(line.thread, line.text);
    }
    std::vector<std::pair<long, std::string>> const expected = {
        {7, "2.0 <... read resumed>) = 4"}, {9, "2.2 --- SIGSYS {si_signo=SIGSYS} ---"}};
    EXPECT_EQ(lines, expected);
}

// Each kind of line, as a call of a thread's whole: only writes to standard output and reads of
// standard input are calls that explain follows, with their time, their result or their error.
TEST(StraceLog, ReadsTheWritesAndReadsOfEachCallLine)
{
    struct Case {
        char const* what;
        char const* line;
        std::optional<harness::TracedCall> call; // none: no call that explain follows
    };
    auto const call = [](bool write, long long time, long returned, char const* error = "",
                         char const* why = "", bool noRoom = false) {
        return std::optional<harness::TracedCall>(
            harness::TracedCall{write, time, returned, error, why, noRoom});
    };
    std::vector<Case> const cases = {
        {"a write", "1766563200.123456789 write(1, \"\"..., 41) = 41",
         call(true, 1766563200123456789LL, 41)},
        {"a writev", "1766563200.000000001 writev(1, [{iov_base=\"\"...}], 2) = 12",
         call(true, 1766563200000000001LL, 12)},
        {"a read", "1.000000002 read(0, \"\"..., 4096) = 0", call(false, 1000000002LL, 0)},
        {"a write without a time", "write(1, \"\"..., 3) = 3", call(true, 0, 3)},
        {"a time of seconds alone", "5 write(1, \"\"..., 3) = 3", call(true, 5000000000LL, 3)},
        {"a write that found no room",
         "1.5 write(1, \"\"..., 8) = -1 ENOSPC (No space left on device)",
         call(true, 1000000005LL, -1, "ENOSPC", "No space left on device", true)},
        {"a write over a quota", "1.5 write(1, \"\"..., 8) = -1 EDQUOT (Disk quota exceeded)",
         call(true, 1000000005LL, -1, "EDQUOT", "Disk quota exceeded", true)},
        {"a write refused", "1.5 write(1, \"\"..., 8) = -1 EBADF (Bad file descriptor)",
         call(true, 1000000005LL, -1, "EBADF", "Bad file descriptor")},
        {"an error without its text", "1.5 write(1, \"\"..., 8) = -1 EIO",
         call(true, 1000000005LL, -1, "EIO", "EIO")},
        {"a call cut short by the end", "1.5 write(1, \"\"..., 8) = ?",
         call(true, 1000000005LL, -1)},
        {"a write to standard error", "1.5 write(2, \"\"..., 8) = 8", std::nullopt},
        {"a read of another descriptor", "1.5 read(3, \"\"..., 8) = 8", std::nullopt},
        {"a clone", "1.5 clone(child_stack=NULL, flags=SIGCHLD) = 200", std::nullopt},
        {"a call not ended", "1.5 write(1, \"\"..., 8", std::nullopt},
        {"a signal", "1.5 --- SIGSYS {si_signo=SIGSYS} ---", std::nullopt},
        {"an exit", "+++ exited with 0 +++", std::nullopt},
        {"a frame", " > /lib/libc.so.6(__write+0x4f) [0xf838f]", std::nullopt},
        {"a time alone", "1766563200", std::nullopt},
        {"a time that is no number", "1.5x write(1, \"\"..., 3) = 3", std::nullopt},
        {"a time with no fraction after its point", "1. write(1, \"\"..., 3) = 3", std::nullopt},
        {"a time past any clock", "123456789012345678901.5 write(1, \"\"..., 3) = 3", std::nullopt},
        {"a count past any write", "1.5 write(1, \"\"..., 3) = 123456789012345678901234",
         call(true, 1000000005LL, -1)},
        {"an empty line", "", std::nullopt},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<harness::TracedCall> const read = harness::tracedCall(c.line);
        ASSERT_EQ(read.has_value(), c.call.has_value());
        if (read) {
            EXPECT_EQ(read->write, c.call->write);
            EXPECT_EQ(read->time, c.call->time);
            EXPECT_EQ(read->returned, c.call->returned);
            EXPECT_EQ(read->error, c.call->error);
            EXPECT_EQ(read->why, c.call->why);
            EXPECT_EQ(read->noRoom, c.call->noRoom);
        }
    }
}

// The frames under a call (-k): its module, its symbol without the offset, and its address.
TEST(StraceLog, ReadsEachFrameLine)
{
    struct Case {
        char const* what;
        char const* line;
        std::optional<harness::TracedFrame> frame; // none: no frame
    };
    auto const frame = [](char const* module, char const* symbol, unsigned long address) {
        return std::optional<harness::TracedFrame>(harness::TracedFrame{module, symbol, address});
    };
    std::vector<Case> const cases = {
        {"a frame", " > /lib/libc.so.6(__write+0x4f) [0xf838f]",
         frame("/lib/libc.so.6", "__write", 0xf838f)},
        {"no symbol", " > /bin/a.out() [0x1010]", frame("/bin/a.out", "", 0x1010)},
        {"a symbol without an offset", " > /bin/a.out(main) [0x1010]",
         frame("/bin/a.out", "main", 0x1010)},
        {"a module with blanks in its path", " > /tmp/my dir/a.out(f+0x1) [0xabc]",
         frame("/tmp/my dir/a.out", "f", 0xabc)},
        {"a module with brackets, quotes and blanks in its path",
         " > /tmp/we (x) it's/p(1) 'x(main+0x2f) [0x1198]",
         frame("/tmp/we (x) it's/p(1) 'x", "main", 0x1198)},
        {"a module whose path ends in brackets", " > /tmp/a(1)() [0x10]",
         frame("/tmp/a(1)", "", 0x10)},
        {"a symbol as strace demangles it",
         " > /lib/libstdc++.so.6(std::ostream::flush()+0x48) [0x12fc68]",
         frame("/lib/libstdc++.so.6", "std::ostream::flush()", 0x12fc68)},
        {"a demangled symbol in a path with brackets",
         " > /tmp/x (2)/a.out(f(int (*)(int))+0x8) [0x20]",
         frame("/tmp/x (2)/a.out", "f(int (*)(int))", 0x20)},
        {"brackets that never open", " > /bin/a.out main+0x10) [0x1010]", std::nullopt},
        {"no module before the symbol", " > (main+0x10) [0x1010]", std::nullopt},
        {"a call line", "1.5 write(1, \"\"..., 8) = 8", std::nullopt},
        {"strace's own error", " > unexpected_backtracing_error [0x7f00]", std::nullopt},
        {"no address", " > /bin/a.out(main+0x10)", std::nullopt},
        {"an address that is no number", " > /bin/a.out(main+0x10) [0xzz]", std::nullopt},
        {"an address cut short", " > /bin/a.out(main+0x10) [0x10", std::nullopt},
        {"an empty address", " > /bin/a.out(main+0x10) [0x]", std::nullopt},
        {"the brackets before the module's symbol", " > [0x10] /bin/a.out(main)", std::nullopt},
        {"no mark of a frame", "/bin/a.out(main+0x10) [0x1010]", std::nullopt},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<harness::TracedFrame> const read = harness::tracedFrame(c.line);
        ASSERT_EQ(read.has_value(), c.frame.has_value());
        if (read) {
            EXPECT_EQ(read->module, c.frame->module);
            EXPECT_EQ(read->symbol, c.frame->symbol);
            EXPECT_EQ(read->address, c.frame->address);
        }
    }
}

// The calls that start a thread or a process, with the id that they returned.
TEST(StraceLog, ReadsWhatEachCloneOrForkStarted)
{
    struct Case {
        char const* what;
        char const* line;
        long started; // 0: none
        bool thread;
    };
    std::vector<Case> const cases = {
        {"a thread by clone",
         "1.5 clone(child_stack=0x7f00, flags=CLONE_VM|CLONE_FS|CLONE_THREAD|CLONE_SYSVSEM, "
         "parent_tid=[101]) = 101",
         101, true},
        {"a thread by clone3", "1.5 clone3({flags=CLONE_VM|CLONE_THREAD, stack=0x7f00}, 88) = 102",
         102, true},
        {"a process by clone",
         "1.5 clone(child_stack=NULL, flags=CLONE_CHILD_CLEARTID|SIGCHLD) = 200", 200, false},
        {"a process by fork", "1.5 fork() = 201", 201, false},
        {"a process by vfork", "1.5 vfork() = 202", 202, false},
        {"a clone without a time", "clone(child_stack=NULL, flags=SIGCHLD) = 203", 203, false},
        {"a clone that failed", "1.5 clone(child_stack=NULL, flags=SIGCHLD) = -1 EAGAIN (x)", 0,
         false},
        {"a clone not ended", "1.5 clone(child_stack=NULL, flags=SIGCHLD", 0, false},
        {"a clone whose result is unknown", "1.5 clone(child_stack=NULL, flags=SIGCHLD) = ?", 0,
         false},
        {"the child's own return", "1.5 fork() = 0", 0, false},
        {"a write", "1.5 write(1, \"\"..., 8) = 8", 0, false},
        {"a name that begins as one", "1.5 forkbomb() = 5", 0, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<harness::TracedStart> const start = harness::tracedStart(c.line);
        ASSERT_EQ(start.has_value(), c.started != 0);
        if (start) {
            EXPECT_EQ(start->started, c.started);
            EXPECT_EQ(start->thread, c.thread);
        }
    }
}

// The program's threads: the first that the log names and every one that they made, even where a
// thread writes before the call that made it has ended; not a process that they started, nor its
// threads.
TEST(StraceLog, FollowsTheThreadsThatTheProgramMade)
{
    std::istringstream log("100 1.0 clone(child_stack=0x7f, flags=CLONE_VM|CLONE_THREAD "
                           "<unfinished ...>\n"
                           "101 1.1 clone3({flags=CLONE_VM|CLONE_THREAD}, 88) = 102\n"
                           "101 1.2 write(1, \"\"..., 3) = 3\n"
                           " > /bin/a.out(main+0x10) [0x1010]\n"
                           "100 1.3 <... clone resumed>, parent_tid=[101]) = 101\n"
                           "100 1.4 clone(child_stack=NULL, flags=SIGCHLD) = 200\n"
                           "200 1.5 clone(child_stack=0x7f, flags=CLONE_VM|CLONE_THREAD) = 201\n"
                           "201 1.6 write(1, \"\"..., 2) = 2\n");
    EXPECT_EQ(harness::programThreads(log), (std::set<long>{100, 101, 102}));
}

// Each process's writes that reach the output, and whose they are: the program's, its threads'
// and its forked children's until one replaces itself by exec; a write is output where its
// descriptor reaches the output, as dup, dup2, dup3, fcntl, close, close_range and an open of a
// path that names it move them, in each process apart, and a descriptor closed on exec is gone in
// the program that replaces it.
TEST(TracedProcesses, TellsWhoseEachWriteToTheOutputIs)
{
    struct Case {
        char const* what;
        char const* log;
        std::vector<std::pair<long, bool>> writes; // each one's size and whether it is ours
        bool startedOthers;
        bool replacedItself = false; // the program's own process, by exec
    };
    std::vector<Case> const cases = {
        {"a write of the program's",
         "100 1.0 execve(\"/a\", [...]) = 0\n"
         "100 1.1 write(1, \"\"..., 3) = 3\n",
         {{3, true}},
         false},
        {"a write to another descriptor", "100 1.1 write(2, \"\"..., 3) = 3\n", {}, false},
        {"a forked child's",
         "100 1.0 clone(child_stack=NULL, flags=SIGCHLD <unfinished ...>\n"
         "200 1.1 write(1, \"\"..., 4) = 4\n"
         "100 1.2 <... clone resumed>) = 200\n",
         {{4, true}},
         false},
        {"through a copy, then closed",
         "100 1.0 dup(1) = 3\n"
         "100 1.1 write(3, \"\"..., 2) = 2\n"
         "100 1.2 fcntl(3, F_DUPFD_CLOEXEC, 10) = 10\n"
         "100 1.3 close(3) = 0\n"
         "100 1.4 write(3, \"\"..., 5) = 5\n"
         "100 1.5 write(10, \"\"..., 6) = 6\n",
         {{2, true}, {6, true}},
         false},
        {"standard output closed, and a write to it that fails",
         "100 1.0 close(1) = 0\n"
         "100 1.1 write(1, \"\"..., 3) = -1 EBADF (Bad file descriptor)\n",
         {{-1, true}},
         false},
        {"standard output moved to a file",
         "100 1.0 dup2(4, 1) = 1\n"
         "100 1.1 write(1, \"\"..., 3) = 3\n",
         {},
         false},
        {"a shell whose output is a pipe and one whose output is the program's",
         "100 1.0 clone3({flags=CLONE_VM|CLONE_VFORK, exit_signal=SIGCHLD}, 88 <unfinished ...>\n"
         "200 1.1 dup2(4, 1) = 1\n"
         "200 1.2 execve(\"/bin/sh\", [...]) = 0\n"
         "200 1.3 write(1, \"\"..., 6) = 6\n"
         "100 1.4 <... clone3 resumed>) = 200\n"
         "100 1.5 clone(child_stack=NULL, flags=SIGCHLD) = 300\n"
         "300 1.6 execve(\"/bin/sh\", [...]) = 0\n"
         "300 1.7 write(1, \"\"..., 7) = 7\n"
         "100 1.8 write(1, \"\"..., 8) = 8\n",
         {{7, false}, {8, true}},
         true},
        {"a copy closed on exec",
         "100 1.0 dup3(1, 5, O_CLOEXEC) = 5\n"
         "100 1.1 dup(1) = 6\n"
         "100 1.2 fcntl(6, F_SETFD, FD_CLOEXEC) = 0\n"
         "100 1.3 execve(\"/bin/echo\", [...]) = 0\n"
         "100 1.4 write(5, \"\"..., 2) = 2\n"
         "100 1.5 write(6, \"\"..., 3) = 3\n"
         "100 1.6 write(1, \"\"..., 4) = 4\n",
         {{4, false}},
         false,
         true},
        {"copies closed by close_range, and a descriptor of the same number opened anew",
         "100 1.0 dup(1) = 3\n"
         "100 1.1 dup(1) = 4\n"
         "100 1.2 close_range(3, 4294967295, 0) = 0\n"
         "100 1.3 write(3, \"\"..., 5) = 5\n"
         "100 1.4 write(4, \"\"..., 6) = -1 EBADF (Bad file descriptor)\n"
         "100 1.5 write(1, \"\"..., 2) = 2\n",
         {{-1, true}, {2, true}},
         false},
        {"a range closed on exec by close_range",
         "100 1.0 dup(1) = 5\n"
         "100 1.1 close_range(3, 4294967295, CLOSE_RANGE_CLOEXEC) = 0\n"
         "100 1.2 write(5, \"\"..., 3) = 3\n"
         "100 1.3 execve(\"/bin/echo\", [...]) = 0\n"
         "100 1.4 write(5, \"\"..., 2) = 2\n"
         "100 1.5 write(1, \"\"..., 4) = 4\n",
         {{3, true}, {4, false}},
         false,
         true},
        {"a thread that moves standard output in a table of its own",
         "100 1.0 clone(child_stack=0x7f, flags=CLONE_VM|CLONE_FILES|CLONE_THREAD) = 101\n"
         "101 1.1 close_range(1, 1, CLOSE_RANGE_UNSHARE) = 0\n"
         "101 1.2 dup2(7, 1) = 1\n"
         "101 1.3 write(1, \"\"..., 3) = 3\n"
         "100 1.4 write(1, \"\"..., 2) = 2\n",
         {{2, true}},
         false},
        {"a descriptor opened by a path that names the output, and one of another file",
         "100 1.0 openat(AT_FDCWD, \"/dev/stdout\", O_WRONLY) = 3\n"
         "100 1.1 openat(AT_FDCWD, \"/tmp/log\", O_WRONLY|O_CREAT, 0644) = 4\n"
         "100 1.2 write(3, \"\"..., 5) = 5\n"
         "100 1.3 write(4, \"\"..., 6) = 6\n"
         "100 1.4 openat(AT_FDCWD, \"/proc/self/fd/3\", O_WRONLY|O_CLOEXEC) = 4\n"
         "100 1.5 write(4, \"\"..., 2) = 2\n",
         {{5, true}, {2, true}},
         false},
        {"a thread that shares its descriptors",
         "100 1.0 clone(child_stack=0x7f, flags=CLONE_VM|CLONE_FILES|CLONE_THREAD) = 101\n"
         "101 1.1 dup(1) = 3\n"
         "100 1.2 write(3, \"\"..., 2) = 2\n",
         {{2, true}},
         false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream first(c.log);
        harness::TracedProcesses processes(first);
        std::istringstream log(c.log);
        std::vector<std::pair<long, bool>> writes;
        harness::forEachTracedLine(log, [&](harness::TracedLine const& line) {
            harness::TracedProcesses::Seen const seen = processes.see(line);
            if (seen.call && seen.call->write) {
                writes.emplace_back(seen.call->returned, seen.ours);
            }
        });
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(processes.startedOthers(), c.startedOthers);
        EXPECT_EQ(processes.replacedItself(), c.replacedItself);
    }
}

// The writes to standard output that went well, of every thread and process, in the order in
// which they ended: what cuts a terminal's output into its writes.
TEST(StraceLog, GivesTheSizesOfTheWritesThatWentWell)
{
    std::istringstream log("write(1, \"\"..., 5 <unfinished ...>\n"
                           "write(1, \"\"..., 3) = 3\n"
                           "write(2, \"\"..., 9) = 9\n"
                           "<... write resumed>) = 5\n"
                           "writev(1, [{iov_base=\"\"...}], 2) = 7\n"
                           "write(1, \"\"..., 4) = -1 EIO (Input/output error)\n"
                           "read(0, \"\"..., 4) = 4\n");
    EXPECT_EQ(harness::tracedWriteSizes(log), (std::vector<std::size_t>{3, 5, 7}));
}

// strace logs to its descriptor of its own, never quoting the program's strings; with no trace it
// follows only the terminal's writes, and fails those after the first ones asked for; with one,
// every thread and process, with times of the clock that the probe's events have.
TEST(StraceLog, RunsStraceWithTheOptionsThatItsLogIsReadBy)
{
    harness::Options terminal;
    terminal.failWritesAfter = 2;
    std::vector<std::string> const onTerminal = harness::straceArguments("/dev/pts/9", terminal);
    EXPECT_THAT(onTerminal, IsSupersetOf(std::vector<std::string>{
                                "-s", "0", "-o", "/dev/fd/" + std::to_string(harness::traceFd),
                                "trace=write,writev", "-P", "/dev/pts/9",
                                "inject=write,writev:error=EIO:when=3+"}));
    EXPECT_THAT(onTerminal, Not(Contains("-f")));

    harness::Options calls;
    calls.trace = harness::Trace::Calls;
    calls.programEnv = {"A=1"};
    std::vector<std::string> const traced = harness::straceArguments("", calls);
    EXPECT_THAT(traced, IsSupersetOf(std::vector<std::string>{"-f", "--absolute-timestamps=unix,ns",
                                                              "-E", "A=1"}));
    EXPECT_THAT(traced, Not(Contains("-k")));
    EXPECT_THAT(traced, Contains(HasSubstr(",close,close_range")));

    harness::Options stacks = calls;
    stacks.trace = harness::Trace::Stacks;
    EXPECT_THAT(harness::straceArguments("", stacks), Contains("-k"));
}

} // namespace
