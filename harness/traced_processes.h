// The processes of a run that strace followed: which are the program's own (its first process,
// its threads and the children that it forks, until one replaces itself with another program by
// exec), and, for each, which of its descriptors reach the output that the run began with, as
// dup, dup2, dup3, fcntl, close and close_range move them. A write is output only where its descriptor
// reaches the output, whichever process makes it.
#pragma once

#include "strace_log.h"

#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace harness {

class TracedProcesses {
  public:
    // Reads `log` once, for the process or thread that made each one that it names.
    explicit TracedProcesses(std::istream& log);

    // A line of the log, each in turn, as forEachTracedLine gives them: whether the process
    // that made it is the program, and the write to the output or the read of standard input
    // that it is, if it is one.
    struct Seen {
        bool ours = false;
        std::optional<TracedCall> call;
    };
    Seen see(TracedLine const& line);

    // Whether a process of the program's replaced itself with another program, as a shell that
    // system or popen starts.
    bool startedOthers() const
    {
        return startedOthers_;
    }

  private:
    struct Files {
        std::set<int> output;      // the descriptors that reach the output
        std::set<int> closeOnExec; // those of them that an exec closes
        std::set<int> closed;      // those that were closed since, on which a write fails
    };
    struct Thread {
        std::shared_ptr<Files> files; // shared with the threads of its process
        bool ours = false;
    };
    struct Maker {
        long thread = 0;
        bool sharesFiles = false;
    };
    Thread& threadOf(long thread);

    long first_ = 0;
    bool firstExec_ = false; // the program's first call was seen
    std::map<long, Maker> makers_;
    std::map<long, Thread> threads_;
    bool startedOthers_ = false;
};

} // namespace harness
