// strace's log of a run that it follows into every thread and child process (-f): each line
// begins with the id of the thread that made the call, and a call that another thread's call
// interrupted comes in two lines, "name(args <unfinished ...>" and "<... name resumed>) = n".
#pragma once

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
std::vector<TracedLine> tracedLines(std::string_view log);

} // namespace harness
