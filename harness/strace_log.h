// strace's log of a run that it follows into every thread and child process (-f): each line
// begins with the id of the thread that made the call, and a call that another thread's call
// interrupted comes in two lines, "name(args <unfinished ...>" and "<... name resumed>) = n".
#pragma once

#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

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
    long returned = -1; // the bytes written or read, or -1 where it failed or was cut short
    std::string error;  // where it failed: the error's name, as ENOSPC, and
    std::string why;    // the text that strace gives for it
};
std::optional<TracedCall> tracedCall(std::string_view text);

} // namespace harness
