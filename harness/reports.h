// The reports that the allocation probe and the malloc failer write for a run, and the options
// that ask a build for them.
#pragma once

#include "child.h"

#include <cstddef>
#include <string>
#include <vector>

namespace harness {

// The options that let a probed build (one linked with probe/alloc_probe.cpp) report its
// allocations, and with `failAt` above 0 make that allocation find no memory; with `stacks`,
// each with its stack; with `calls`, its writes to standard output and reads of standard input
// too, where it can catch them.
Options allocationProbe(long failAt = 0, bool stacks = false, bool calls = false);

// What the allocation probe reported for one run.
struct ProbeEvent {
    bool allocated = false; // or released
    std::size_t size = 0;
    long live = 0;       // live afterwards
    long written = -1;   // what the program had written to standard output, or -1: unknown
    long reached = -1;   // what had reached standard output, or -1: unknown
    long long time = -1; // when, in nanoseconds of CLOCK_REALTIME
    // For a probe asked for stacks: the frames, innermost first, each as its address within its
    // module (hexadecimal), the module's symbol there (or -), and the module's path.
    std::vector<std::string> frames;
};
// A write to standard output or a read of standard input that the probe caught.
struct ProbeCall {
    bool write = false;              // or a read
    long result = 0;                 // the bytes written or read, or -errno
    long process = 0;                // the id of the process that made it
    long long time = -1;             // when it began, as an event's time
    std::vector<std::string> frames; // as an event's
};

struct ProbeReport {
    std::vector<ProbeEvent> events;
    long catching = 0; // the id of the process whose calls the probe caught, or 0: none caught
    std::vector<ProbeCall> calls;
    long missed = 0;            // calls caught but not reported
    bool startedOthers = false; // the program started another process
    bool complete = false;      // the totals came, at the very end: the program reached its exit
    long allocations = -1;
    long mostLive = -1;
    long liveAtExit = -1;
};
// Throws std::runtime_error for a line that is no line of the probe's; a report that stops
// early, as when the program is killed, is not complete.
ProbeReport probeReport(std::string const& report);

// The options that make malloc, calloc and realloc fail from call `from` on (0: never) in a
// build linked with probe/malloc_failer.cpp, and let it report the calls that the run made.
Options failingMalloc(long from = 0);
// The calls that the malloc failer reported: all of them, and those that the C library made for
// its own start-up. Throws std::runtime_error when there is no report.
struct MallocCalls {
    long all = -1;
    long beforeStart = -1;
};
MallocCalls mallocCalls(std::string const& report);

} // namespace harness
