// strace, and all that is known of the log it writes: the options it runs a program under, and
// each kind of line of its log. Followed into every thread and child process (-f), each line
// begins with the id of the thread that made the call, and a call that another thread's call
// interrupted comes in two lines, "name(args <unfinished ...>" and "<... name resumed>) = n".
// Its strings are cut to nothing (-s 0), so that no line holds an escape to undo.
#pragma once

#include "options.h"

#include <cstddef>
#include <functional>
#include <istream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

// strace's arguments, after its own path, for running a program with `options`, logging to
// descriptor traceFd. Without Options::trace it traces only the writes to `terminal`, and makes
// those after the first Options::failWritesAfter fail: its path filter leaves standard error
// alone. With it, it traces every read and write, with their stacks for Trace::Stacks, of every
// thread and of the programs that the program starts, the calls that start them or replace one
// with another, and those that move a descriptor, each with its time of CLOCK_REALTIME.
std::vector<std::string> straceArguments(std::string const& terminal, Options const& options);

struct TracedLine {
    long thread = 0;  // the id of the thread or process
    std::string text; // a whole call, "TIME name(args) = result", or a frame under one, " > ..."
};

// The lines of `log`, each call whole, where it ended: the frames that strace gives for a call
// follow it there. A line with no thread's id, from a log of one thread, is taken as thread 0.
// Each is handed to `each` as it is read, so that a log of any length takes no more memory than
// its threads' calls in progress.
void forEachTracedLine(std::istream& log, std::function<void(TracedLine const&)> const& each);
// The same, all at once, for a short log.
std::vector<TracedLine> tracedLines(std::string_view log);

// A write to standard output (write or writev of descriptor 1) or a read of standard input
// (read of descriptor 0) in a call's text, as `1766563200.123456789 write(1, ""..., 41) = 41`:
// when it began, in nanoseconds of the epoch (0 where the text has no time), and what it
// returned, or the error by which it failed, as `= -1 EBADF (Bad file descriptor)`.
struct TracedCall {
    bool write = false;
    long long time = 0;
    long returned = -1;  // the bytes written or read, or -1 where it failed or was cut short
    std::string error;   // where it failed: the error's name, as ENOSPC, and
    std::string why;     // the text that strace gives for it
    bool noRoom = false; // it failed for want of room in a file (ENOSPC, EDQUOT)
};
std::optional<TracedCall> tracedCall(std::string_view text);
// The same, for a write to any of the descriptors `output` (write or writev).
std::optional<TracedCall> tracedCall(std::string_view text, std::set<int> const& output);

// A frame of the stack under a call (-k): ` > /path/module(symbol+0xoffset) [0xaddress]`, the
// symbol empty where strace names none, as in ` > /path/module() [0xaddress]`.
struct TracedFrame {
    std::string module;
    std::string symbol;
    unsigned long address = 0;
};
std::optional<TracedFrame> tracedFrame(std::string_view text);

// A call that started a thread or a process (clone, clone3, fork, vfork), with the id that it
// returned: a thread of the same program where it was made with CLONE_THREAD, and one that shares
// its maker's descriptors where it was made with CLONE_FILES.
struct TracedStart {
    long started = 0;
    bool thread = false;
    bool sharesFiles = false;
};
std::optional<TracedStart> tracedStart(std::string_view text);

// The program's threads in `log`: the first that the log names of those that no call in it
// started (a thread may end a call before the call that made it has ended), and every one that
// they made, found before any call is judged. A process that they started is another program.
std::set<long> programThreads(std::istream& log);

// The sizes of the writes to standard output in `log` that went well, of every thread and
// process, in the order in which they ended.
std::vector<std::size_t> tracedWriteSizes(std::istream& log);

} // namespace harness
