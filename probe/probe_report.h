// The reports of the allocation probe and of the malloc failer, each defined once for the code
// that writes it and for the harness that reads it: the environment that asks for it, and its
// lines of text.
#pragma once

namespace probe {

// Every variable that the probe reads begins so; a run that is to be measured gets none of them
// but those its caller sets.
inline constexpr char const* variablePrefix = "ALLOC_PROBE_";
// A variable of the user's own that begins with variablePrefix reaches a run that asks for the
// probe with this before the whole entry: the probe takes it off before the program starts, so
// that the program sees the user's own variable, as in a plain run.
inline constexpr char const* keptPrefix = "ALLOC_PROBE_KEPT_";
// The descriptor to report on, as a decimal number; no report without it.
inline constexpr char const* fdVariable = "ALLOC_PROBE_FD";
// The allocation, counting from 1, that finds no memory, as if memory had run out.
inline constexpr char const* failVariable = "ALLOC_PROBE_FAIL";
// Set to 1, each event's line also gives the stack of the call that made it.
inline constexpr char const* stacksVariable = "ALLOC_PROBE_STACKS";
// With stacksVariable set, the stacks stop, for the events and calls that follow, once the
// program has written more than this many bytes to standard output, and after this many events
// and calls in all: what a reader of the report keeps no more of.
inline constexpr char const* stacksUntilVariable = "ALLOC_PROBE_STACKS_UNTIL";
inline constexpr char const* stacksAtMostVariable = "ALLOC_PROBE_STACKS_AT_MOST";
// Set to 1, the probe also reports each write to standard output and each read of standard
// input that the C library makes, from inside the program, where it can catch them.
inline constexpr char const* callsVariable = "ALLOC_PROBE_CALLS";
// Set to 1, for the probe's own tests: each stack read from the frames' chain is unwound as
// well, and where the two differ both are said on standard error; at exit, there, the stacks
// so checked, those that the chain gave, and those that differed.
inline constexpr char const* checkWalkVariable = "ALLOC_PROBE_CHECK_WALK";
inline constexpr char const* checkedWalkFormat =
    "alloc_probe: %ld stacks, %ld walked, %ld differ\n";
// With callsVariable set, the path of a file to which the probe appends what each caught read of
// standard input read, up to the number of bytes that inputCopyAtMostVariable gives.
inline constexpr char const* inputCopyVariable = "ALLOC_PROBE_INPUT_COPY";
inline constexpr char const* inputCopyAtMostVariable = "ALLOC_PROBE_INPUT_COPY_AT_MOST";

// One line for every allocation and release (their kinds below) the program makes through the
// global operator new and delete: the kind, the size (asked for by an allocation; handed to a sized
// delete by a release, or the size the block was allocated with where none is handed or the
// release is by the other form of delete than the block's new), the
// number live afterwards, what the program had written to standard output by then (ftell,
// buffered or not, -1 where standard output cannot tell), what had reached it (fstat's size,
// -1 likewise, and where the probe catches the calls, whose sizes tell it) and when, in nanoseconds
// of CLOCK_REALTIME, the clock of strace's timestamps. With stacksVariable set, the frames of the
// stack follow, innermost first, each after a tab as its address within its module (hexadecimal,
// as the module's file gives it) and the module's path, in which a backslash, a tab and a line
// end are written \\, \t and \n. A stack is numbered from 0 in the order in which the stacks
// first came: its number comes first, after a tab, as '#' and the number, and
// its frames follow the first time only. A stack without a number has its frames every time. The
// line ends in a newline.
// After the time (and told apart from a line that ends there, which has them unknown), the bytes
// still in C stdio's buffer of standard output and in std::cout's own
// (which it has apart from C's after std::ios::sync_with_stdio(false)), each -1 where the probe
// cannot read it.
inline constexpr char const* eventFormat = "%c %zu %ld %ld %ld %lld %ld %ld";
// An event of a process that the program forked, which counts the blocks of its own copy of the
// heap, ends its fields with that process's id. Such a process sends no totals at its exit.
inline constexpr char const* forkedFormat = " %ld";
// The kinds of an event: an allocation, a release by the form of delete that matches the
// block's new, or that the probe cannot tell, and the releases that do not match: by delete of a
// block of new[], and by delete[] of a block of new.
inline constexpr char allocated = '+';
inline constexpr char released = '-';
inline constexpr char deleteOfArray = 'd';
inline constexpr char arrayDeleteOfSingle = 'D';
constexpr bool isEvent(char kind)
{
    return kind == allocated || kind == released || kind == deleteOfArray ||
           kind == arrayDeleteOfSingle;
}
inline constexpr char const* stackFormat = "\t#%ld";
inline constexpr char const* frameFormat = "\t%lx ";
// With callsVariable set, the first line, once the probe catches the calls: the process's id.
inline constexpr char const* catchingFormat = "calls %ld\n";
// One line for each call caught, as it ends: 'w' for a write, 'r' for a read, 'o' for a write to
// descriptor 1 once it is no longer the standard output that the program started with (moved
// by dup2 or freopen, say), what it returned (the bytes written or read, or -errno), the id of
// the process that made it and when it began, as an event's time; then its frames as an
// event's, and a newline. A write's line gives after its time the buffer that its bytes came
// from (one of fromElsewhere...) and how standard output was buffered as it was made (one of
// cUnknown... with coutUnitbuf added where std::cout has std::unitbuf set).
inline constexpr char const* callFormat = "%c %ld %ld %lld %d %d";
inline constexpr int fromElsewhere = 0; // neither buffer: the program's own bytes, say
inline constexpr int fromC = 1;         // C stdio's buffer of standard output
inline constexpr int fromCout = 2;      // std::cout's own buffer
inline constexpr int cUnknown = 0;      // C stdio's buffering could not be read
inline constexpr int cFullyBuffered = 1;
inline constexpr int cLineBuffered = 2;
inline constexpr int cUnbuffered = 3;
inline constexpr int cBuffering = 3; // the bits of C stdio's buffering
inline constexpr int coutUnitbuf = 4;
// Said once, at the start, where the program defines an operator new or delete of its own: the
// probe then steps aside, and reports no allocation or release.
inline constexpr char const* ownOperatorsLine = "own operators\n";
// Once, where the program's own process ends without the totals: how, as the signal that ends
// it (a fault, or abort()), or -1, -2 and -3 for _exit, _Exit and quick_exit, which flush
// nothing; the bytes still in C stdio's buffer of standard output, never written; and when, as
// an event's time. Its stack follows, where it ended, as an event's, and a newline.
inline constexpr char const* endingFormat = "x %d %ld %lld";
// Just before that line, where the C library's layout of its buffer is known (glibc), the bytes
// still in that buffer, as many as fit in the line: after the keyword, with a backslash, a tab
// and a line end written \\, \t and \n; and a newline.
inline constexpr char const* lostKeyword = "lost ";
// Once, at the start, where the probe takes a signal for itself by which its caller may ask
// where the program is, as at a time limit: that signal; and 0 once the program sets an action
// of its own for it, which is then the program's, and is to be sent no more.
inline constexpr char const* askedByFormat = "asks %d\n";
// The answer to that signal, once for each time it comes: when, as an event's time, then the
// stack of the thread that it interrupted, as an event's, and a newline.
inline constexpr char const* stillFormat = "still %lld";
// Once, where std::terminate is called with an exception current, as when nothing catches one,
// before the ending by abort() that follows: the exception's type as its std::type_info names it
// (mangled, as St12out_of_range for std::out_of_range), then, where it is a std::exception, a tab
// and its what(), in which a backslash, a tab and a line end are written \\, \t and \n, cut short
// where the line is full; and a newline.
inline constexpr char const* terminateFormat = "terminate %.1000s";
// Said once, when the program starts another process.
inline constexpr char const* startedLine = "started\n";
// With callsVariable set, said at the start where the probe cannot catch the calls here.
inline constexpr char const* uncaughtLine = "uncaught\n";
// With callsVariable set, said once, before the first read of standard input that the probe
// catches is made: the program then waits for its input, as for what is typed.
inline constexpr char const* readingLine = "reading\n";
// Before the totals: the calls and events that the probe could not report, those of a signal
// handler that ran while its thread was reporting, beyond what the probe keeps for it, where
// there were any.
inline constexpr char const* missedFormat = "missed %ld\n";
// Past the bounds that stacksUntilVariable and stacksAtMostVariable give, where both are set,
// once an event or a call to the output or of standard input comes that its reader would keep no
// more of (one past that many events and such calls in all, or past that many bytes written, as
// the caught writes and the event's own byte tell), no line of an event or a call is sent any
// more: only their counts, in this line, before the lines that follow them, each time counting
// those since the last. The events; the allocations among them; the number live after the last
// and the most live after any; the calls to the output and reads of standard input ('w' and
// 'r'); the writes among them that wrote, and the bytes that they wrote; the reads that read,
// of the process that the probe catches the calls of; the writes to a descriptor 1 moved
// elsewhere ('o') and their bytes; the time of the first line left out, or -1 where it was left
// out before; and 1 where it was left out by the number of lines, not by the bytes.
inline constexpr char const* pastFormat = "past %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %lld %d\n";
// The counts of that line, in its order, as the probe keeps them and the harness reads them.
struct PastCounts {
    long events = 0;
    long allocations = 0;
    long lastLive = 0;
    long mostLive = 0;
    long calls = 0;
    long writes = 0;
    long bytes = 0;
    long reads = 0;
    long elsewhere = 0;
    long elsewhereBytes = 0;
    long long first = -1;
    int byCount = 0;
};
// The last line, at exit: allocations in all, the most live at once, the number live at exit.
inline constexpr char const* totalsFormat = "= %ld %ld %ld\n";

} // namespace probe

namespace failer {

// Every variable that the malloc failer reads begins so.
inline constexpr char const* variablePrefix = "MALLOC_FAIL_";
// The call of malloc, calloc or realloc, counting from 1, from which on every call fails.
inline constexpr char const* fromVariable = "MALLOC_FAIL_FROM";
// The descriptor to report on at exit: the number of calls that the run made, and how many of
// them the C library made for its own start-up, before any initialisation of the program's
// (or of the C++ library) began.
inline constexpr char const* fdVariable = "MALLOC_FAIL_FD";
inline constexpr char const* callsFormat = "%ld calls, %ld before start\n";

} // namespace failer
