// The processes of a run that strace followed: which are the program's own (its first process,
// its threads and the children that it forks, until one replaces itself with another program by
// exec), and, for each, which of its descriptors reach the output that the run began with, as
// dup, dup2, dup3, fcntl, close and close_range move them. A write is output only where its
// descriptor reaches the output, whichever process makes it.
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
        bool replacement = false; // of the program that the program replaced itself with
    };
    Seen see(TracedLine const& line);

    // Whether a child of the program's replaced itself with another program, as a shell that
    // system or popen starts; and whether the program's own process replaced itself with one.
    bool startedOthers() const
    {
        return startedOthers_;
    }
    bool replacedItself() const
    {
        return replacedItself_;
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
        bool firstProcess = false; // a thread of the process that the run began with
        bool replacement = false;  // of the program that the first process replaced itself with
    };
    struct Maker {
        long thread = 0;
        bool sharesFiles = false;
        bool sameProcess = false; // a thread of its maker's process, not a process of its own
    };
    Thread& threadOf(long thread);

    long first_ = 0;
    bool firstExec_ = false; // the program's first call was seen
    std::map<long, Maker> makers_;
    std::map<long, Thread> threads_;
    bool startedOthers_ = false;
    bool replacedItself_ = false;
};

} // namespace harness
