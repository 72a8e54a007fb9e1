// What the probe caught of a run from inside it, or strace logged from outside: the writes to
// standard output and the reads of standard input of every thread of the program, in the order
// in which they ended, and the writes of the processes that it started, each with its time and
// the frames of its stack where they could be had; and the stacks of the allocation probe's
// events, as the probe gave them. The program's own frames are resolved to their source lines.
#pragma once

#include "harness.h"

#include <cstddef>
#include <string>
#include <vector>

struct Frame {
    std::string function; // demangled, as the debug information or the symbol table names it
    std::string file;     // the source file, or empty where there is no debug information
    int line = 0;
    bool own = false; // a frame of the program's own source, not of a library's
};

struct Call {
    enum class Kind { Write, Read };
    Kind kind = Kind::Write;
    std::size_t size = 0;     // what it wrote or read
    long long time = 0;       // when it began, in nanoseconds of CLOCK_REALTIME
    long stack = -1;          // its stack in Traced::stacks, or -1: none
    bool other = false;       // a write of another program that the program started
    bool replacement = false; // of those, one of the program that it replaced itself with
    bool unreported = false;  // a write that the time limit ended before the probe reported it
    int source = -1;          // a write's buffer, where the probe tells it (probe_report.h)
    int buffering = 0;        // and the output's buffering then, or 0: unknown
};

struct Traced {
    std::vector<Call> calls;
    // Each distinct stack once, its frames innermost first; the calls and events that were made
    // from it refer to it by its index.
    std::vector<std::vector<Frame>> stacks;
    std::vector<long> eventStacks; // for each of the probe's events, its stack or -1
    std::string unresolved;        // why the program's frames have no source lines, or empty
    // Writes to standard output that failed: for want of room in the file that explain keeps
    // the output in, or the program's own, such as one after it closed its standard output (with
    // the system's reason for the first).
    std::size_t failedWrites = 0;
    std::size_t refusedWrites = 0;
    std::string refusedWhy;
    bool startedOthers = false;  // the program started another, which is not explained
    bool replacedItself = false; // its own process replaced itself with another program
};

// Whether `program` has debug information, by which its frames get their source lines.
bool hasDebugInformation(std::string const& program);

// The calls in the file at `logPath`, strace's log of `program` (the path it ran), and the stacks
// of the events of `report`. `addr2line` is the path of the tool that resolves the program's
// frames, or empty for none.
Traced traceOf(std::string const& logPath, harness::ProbeReport const& report,
               std::string const& program, std::string const& addr2line);
// The same, from the calls that the probe caught inside the program and reported with its
// events.
Traced caughtOf(harness::ProbeReport const& report, std::string const& program,
                std::string const& addr2line);
