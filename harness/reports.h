// The reports that the allocation probe and the malloc failer write for a run, and the options
// that ask a build for them.
#pragma once

#include "child.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace harness {

// The options that let a probed build (one linked with probe/alloc_probe.cpp) report its
// allocations, and with `failAt` above 0 make that allocation find no memory; with `stacks`,
// each with its stack; with `calls`, its writes to standard output and reads of standard input
// too, where it can catch them.
Options allocationProbe(long failAt = 0, bool stacks = false, bool calls = false);

// What the allocation probe reported for one run.
// A release by the other form of delete than the new that made its block: delete of a block of
// new[], or delete[] of a block of new.
enum class Mismatch : unsigned char { None, DeleteOfArray, ArrayDeleteOfSingle };
struct ProbeEvent {
    bool allocated = false; // or released
    int process = 0;        // the id of a forked child that made it; 0: the program's own process
    Mismatch mismatch = Mismatch::None;
    std::size_t size = 0;
    long live = 0;         // live afterwards
    long written = -1;     // what the program had written to standard output, or -1: unknown
    long reached = -1;     // what had reached standard output, or -1: unknown
    long long time = -1;   // when, in nanoseconds of CLOCK_REALTIME
    long pendingC = -1;    // the bytes in C stdio's buffer of standard output, or -1: unknown
    long pendingCout = -1; // and in std::cout's own, which it has apart from C's, or -1
    // For a probe asked for stacks: its stack in ProbeReport::stacks, or -1: none.
    long stack = -1;
};
// A write to standard output or a read of standard input that the probe caught.
struct ProbeCall {
    bool write = false;  // or a read
    long result = 0;     // the bytes written or read, or -errno
    long process = 0;    // the id of the process that made it
    long long time = -1; // when it began, as an event's time
    long stack = -1;     // as an event's
    int source = 0;      // a write's: the buffer its bytes came from (probe_report.h's fromC...)
    int buffering = 0;   // and the output's buffering then (cUnknown..., with coutUnitbuf)
};

struct ProbeReport {
    // In pieces that are never copied as they grow, since a long run's fill much of explain's
    // memory.
    std::deque<ProbeEvent> events;
    long catching = 0; // the id of the process whose calls the probe caught, or 0: none caught
    std::deque<ProbeCall> calls;
    // Each stack once, its frames innermost first, each as its address within its module
    // (hexadecimal) and the module's path.
    std::vector<std::vector<std::string>> stacks;
    long missed = 0;            // calls caught but not reported
    bool startedOthers = false; // the program started another process
    bool reading = false;       // it began a read of its standard input that the probe caught
    bool uncaught = false;      // the probe, asked to catch the calls, could not
    bool ownOperators = false;  // it has an operator new or delete of its own: none counted
    // How the program's own process ended, where it ended without the totals and the probe saw
    // it: the signal, or -1, -2 and -3 for _exit, _Exit and quick_exit; the bytes still in C
    // stdio's buffer of standard output, never written; the stack where it ended.
    struct Ending {
        int how = 0;
        long unwritten = 0;
        long stack = -1;
    };
    std::optional<Ending> ending;
    // The exception that was current where std::terminate was called, as one that nothing
    // caught: its type as the C++ library names it (mangled), and its what() where it is a
    // std::exception. A line of it that cannot be read is left out.
    struct Terminated {
        std::string type;
        std::optional<std::string> what;
    };
    std::optional<Terminated> terminated;
    // The bytes still in C stdio's buffer of standard output where the run ended so, as many as
    // the probe could show (it shows them only where it knows the C library's buffer).
    std::optional<std::string> lost;
    // The signal by which the probe answers where the program is, or 0: none, or no longer,
    // since the program took it for itself. And its answer, the first that came whole: the
    // stack of where the program was, or -1 where it gave none.
    int askedBy = 0;
    std::optional<long> stillAt;
    // The writes to descriptor 1 after the program moved it from its standard output, and
    // the bytes that they wrote.
    std::size_t writesElsewhere = 0;
    std::size_t bytesElsewhere = 0;
    bool complete = false; // the totals came, at the very end: the program reached its exit
    long allocations = -1;
    long mostLive = -1;
    long liveAtExit = -1;
    // Counted from the events themselves, all that came, kept or not: what a report without its
    // totals can tell. And the events after the totals, as of objects that outlive the probe's
    // count at exit, such as a global container.
    long allocationsSeen = 0;
    long mostLiveSeen = 0;
    long lastLive = 0; // of the program's own process
    // Those of the children that it forked, which the totals at exit, the program's own
    // process's, leave out: their allocations, and the most live in any one of them.
    long forkedAllocations = 0;
    long forkedMostLive = 0;
    std::size_t forkedChildren = 0; // the children that made them
    long allocatedAfterTotals = 0;
    long releasedAfterTotals = 0;
    // Past the reader's bounds: the events and calls that came but are not in the lists, and of
    // those the program's own successful writes, reads and the bytes that the writes wrote.
    // `detailUntil` is the time of the first of them, or -1 where none was left out.
    std::size_t leftOut = 0;
    std::size_t writesLeftOut = 0;
    std::size_t readsLeftOut = 0;
    std::size_t bytesLeftOut = 0;
    long long detailUntil = -1;
    bool leftOutByCount = false; // the reader kept as many as it keeps, before the bytes passed
};

// Reads a report piece by piece as it comes, so that a long run's report is never held whole.
// It keeps at most `bounds.kept` events and calls (0: all of them), and no call or event after
// the program's writes have passed `bounds.bytes` bytes (0: no bound); the rest it counts.
struct ReaderBounds {
    std::size_t kept = 0;  // events and calls
    std::size_t bytes = 0; // of the program's writes
};
class ProbeReader {
  public:
    explicit ProbeReader(ReaderBounds bounds = {});
    void add(std::string_view piece);
    // The report, once the last piece has come. Throws std::runtime_error for a line that is no
    // line of the probe's; a report that stops early, as when the program is killed, is not
    // complete.
    ProbeReport finish();
    // What came so far: the signal by which to ask the program where it is, or 0; and whether
    // it has answered.
    int askedBy() const
    {
        return report_.askedBy;
    }
    bool answered() const
    {
        return report_.stillAt.has_value();
    }
    // What the report has told while it comes: whether the program has begun to read, and
    // whether the probe could not catch the calls, and so its reads.
    struct SoFar {
        bool reading = false;
        bool uncaught = false;
    };
    SoFar soFar() const
    {
        return {report_.reading, report_.uncaught};
    }

  private:
    void line(std::string_view text, bool whole);
    long stackOf(std::string_view text);
    void readPast(std::string const& fields, bool whole);

    std::size_t keepAtMost_;
    std::size_t bytesAtMost_;
    std::size_t written_ = 0;   // by the program's own writes
    std::string partial_;       // a line begun in one piece and not yet ended
    std::vector<long> numbers_; // for each of the probe's stack numbers, its index in the list
    std::unordered_map<std::string, long> unnumbered_; // each stack sent whole, by its text
    std::unordered_set<int> forked_;                   // the forked children that made events
    ProbeReport report_;
};

// A report read whole, as ProbeReader reads it.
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

// A field of a line in which a backslash, a tab and a line end were written as \\, \t and \n,
// as the probe's report, its frames and the debugger's file of steps write them: as it was.
std::string unescaped(std::string_view field);

} // namespace harness
