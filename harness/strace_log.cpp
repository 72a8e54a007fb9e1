/*
 * Builds strace's arguments for a run and turns the log that strace writes back into calls, stack
 * frames, thread starts and write sizes. forEachTracedLine does the groundwork: it takes the
 * thread id off a line, joins a call that was split in two, and hands the text on. tracedCall,
 * tracedFrame and tracedStart then parse that text, and each gives nothing for a line that is not
 * of its kind. No state outlives a call, but programThreads and tracedWriteSizes read their stream
 * to its end, so a second pass needs the log from its start again.
 */
#include "strace_log.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace harness {

namespace {

// False for empty text too, so what passes has a digit for std::stol or std::stoi to read; the
// callers bound the length themselves.
bool allDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// What a call returned, where it is a count or an id: `= 41`; -1 for anything else.
long returnedBy(std::string_view text)
{
    // The last " = " is the one before the result, since the arguments may hold others.
    std::size_t const result = text.rfind(" = ");
    if (result == std::string_view::npos) {
        return -1;
    }
    std::string_view const value = text.substr(result + 3);
    // At most 18 digits, which fit a 64-bit long. A failure such as `-1 ENOENT (...)`, a `?` or a
    // hexadecimal value is not all digits and gives -1.
    return allDigits(value) && value.size() < 19 ? std::stol(std::string(value)) : -1;
}

} // namespace

std::vector<std::string> straceArguments(std::string const& terminal, Options const& options)
{
    std::vector<std::string> arguments = {"-qq", "-s", "0", "-o",
                                          "/dev/fd/" + std::to_string(traceFd)};
    // Only writes to the terminal's path are traced here, without -f or timestamps, so the lines
    // carry neither a thread's id nor a time.
    if (options.trace == Trace::None) {
        arguments.insert(arguments.end(), {"-e", "trace=write,writev", "-P", terminal});
        if (options.failWritesAfter > 0) {
            // strace counts matching calls from 1, and the closing + means that call and all after
            // it: with failWritesAfter at 3, `when=4+` lets three writes through and fails the
            // fourth onwards with EIO.
            arguments.insert(arguments.end(),
                             {"-e", "inject=write,writev:error=EIO:when=" +
                                        std::to_string(options.failWritesAfter + 1) + "+"});
        }
        return arguments;
    }
    // Timestamps of CLOCK_REALTIME, which the allocation probe's events carry too, so that the
    // two can be put in one order.
    arguments.insert(arguments.end(),
                     {"-f", "-e",
                      "trace=read,write,writev,clone,clone3,fork,vfork,execve,execveat,dup,dup2,"
                      "dup3,fcntl,close,close_range,open,openat",
                      "--absolute-timestamps=unix,ns"});
    for (auto const& entry : options.programEnv) {
        arguments.insert(arguments.end(), {"-E", entry});
    }
    // With -k strace prints the stack below each call, in the " > " lines that tracedFrame reads.
    if (options.trace == Trace::Stacks) {
        arguments.emplace_back("-k");
    }
    return arguments;
}

// Calls `each` in the order of the log, except that a call split by another thread's is given
// once, where it is resumed. One that is never resumed is not given at all.
void forEachTracedLine(std::istream& log, std::function<void(TracedLine const&)> const& each)
{
    constexpr std::string_view unfinished = " <unfinished ...>";
    std::map<long, std::string> begun; // each thread's call that another one interrupted
    long thread = 0;
    for (std::string text; std::getline(log, text);) {
        std::string_view line = text;
        // A frame's line has no id of its own, so it takes the thread of the last line that was no
        // frame; that is why `thread` outlives the loop's turn.
        if (line.rfind(" > ", 0) == 0) {
            each({thread, std::string(line)});
            continue;
        }
        // The thread's id: a first field of digits alone (a time has its decimal point), padded
        // with blanks to a width.
        std::size_t const space = line.find(' ');
        thread = 0;
        // In `1234 1766563200.5 write(...` the first character that is no digit is the blank at 4,
        // so 1234 is the id. Without an id the time's point comes before the blank, and the thread
        // stays 0.
        if (space != std::string_view::npos && space > 0 && space < 19 &&
            line.find_first_not_of("0123456789") == space) {
            thread = std::stol(std::string(line.substr(0, space)));
            line.remove_prefix(std::min(line.find_first_not_of(' ', space), line.size()));
        }
        if (line.size() >= unfinished.size() &&
            line.substr(line.size() - unfinished.size()) == unfinished) {
            begun[thread] = std::string(line.substr(0, line.size() - unfinished.size()));
            continue;
        }
        std::size_t const resumed = line.find(" resumed>");
        auto const found = begun.find(thread);
        // The mark stands first on the line, or after the time. `1.5 write(1, ""..., 5` and `1.7
        // <... write resumed>) = 5` become `1.5 write(1, ""..., 5) = 5`; the 9 skipped below is
        // the length of " resumed>". A resumed line whose beginning was not seen goes on as it is.
        bool const resumes =
            line.rfind("<... ", 0) == 0 || line.find(" <... ") != std::string_view::npos;
        if (resumes && resumed != std::string_view::npos && found != begun.end()) {
            // The call whole, from its beginning, at the time it began.
            each({thread, found->second + std::string(line.substr(resumed + 9))});
            begun.erase(found);
            continue;
        }
        each({thread, std::string(line)});
    }
}

std::vector<TracedLine> tracedLines(std::string_view log)
{
    std::istringstream text{std::string(log)};
    std::vector<TracedLine> lines;
    forEachTracedLine(text, [&](TracedLine const& line) { lines.push_back(line); });
    return lines;
}

std::optional<TracedCall> tracedCall(std::string_view text)
{
    return tracedCall(text, {1});
}

// Gives writes on a descriptor in `output` and reads of descriptor 0, failed ones included, and
// nothing for other calls or a line without a result.
std::optional<TracedCall> tracedCall(std::string_view text, std::set<int> const& output)
{
    TracedCall call;
    std::string_view name = text;
    if (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        // The time, seconds and nanoseconds of the epoch: `1766563200.123456789`.
        std::size_t const space = text.find(' ');
        if (space == std::string_view::npos) {
            return std::nullopt;
        }
        std::string_view const stamp = text.substr(0, space);
        std::size_t const point = stamp.find('.');
        std::string_view const seconds = stamp.substr(0, point);
        std::string_view const nanoseconds =
            point == std::string_view::npos ? "0" : stamp.substr(point + 1);
        if (!allDigits(seconds) || !allDigits(nanoseconds) || seconds.size() > 10 ||
            nanoseconds.size() > 9) {
            return std::nullopt;
        }
        // `1766563200.123456789` becomes 1766563200123456789, in the unit of the probe's event
        // times.
        call.time =
            std::stoll(std::string(seconds)) * 1000000000LL + std::stoll(std::string(nanoseconds));
        name.remove_prefix(space + 1);
    }
    std::size_t const result = text.rfind(" = ");
    // The descriptor that a write is made on, as 3 in `write(3, ...`.
    std::size_t const arguments = name.find('(');
    std::string_view const called = name.substr(0, arguments);
    std::string_view const descriptor =
        arguments == std::string_view::npos
            ? std::string_view()
            : name.substr(arguments + 1, name.find(',', arguments) - arguments - 1);
    // The order matters: std::stoi would throw on text without digits or a number too large, so
    // both checks come before it.
    call.write = (called == "write" || called == "writev") && allDigits(descriptor) &&
                 descriptor.size() < 10 && output.count(std::stoi(std::string(descriptor))) != 0;
    if ((!call.write && name.rfind("read(0,", 0) != 0) || result == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view const value = text.substr(result + 3);
    if (allDigits(value)) {
        call.returned = returnedBy(text);
    } else if (value.rfind("-1 ", 0) == 0) {
        // `-1 ENOSPC (No space left on device)` gives the error ENOSPC and the words in brackets
        // as the reason; without brackets the error's name serves as both.
        call.error = value.substr(3, value.find(' ', 3) - 3);
        std::size_t const open = value.find('(');
        std::size_t const close = value.rfind(')');
        call.why = open != std::string_view::npos && close > open
                       ? value.substr(open + 1, close - open - 1)
                       : call.error;
        call.noRoom = call.error == "ENOSPC" || call.error == "EDQUOT";
    }
    return call;
}

// Reads a line such as ` > /opt/a(b)/p(f(int)+0x1c) [0x4011c6]` as module `/opt/a(b)/p`, symbol
// `f(int)` and address 0x4011c6.
std::optional<TracedFrame> tracedFrame(std::string_view text)
{
    std::size_t const bracket = text.rfind(" [0x");
    if (text.rfind(" > ", 0) != 0 || bracket == std::string_view::npos || bracket < 4 ||
        text[bracket - 1] != ')') {
        return std::nullopt;
    }
    std::string_view const address = text.substr(bracket + 4, text.size() - bracket - 5);
    if (text.back() != ']' || address.empty() || address.size() > 16 ||
        address.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
        return std::nullopt;
    }
    // The symbol is the bracketed list that ends the module's path, read from its end: the
    // path, and the symbol as strace demangles it, may hold brackets of their own.
    std::size_t open = bracket - 1;
    // Going backwards, each ')' opens a level and each '(' closes one; depth 0 is the bracket that
    // matches the last ')'. Index 3 is where the path begins, after " > ".
    for (int depth = 0; open >= 3; --open) {
        depth += text[open] == ')' ? 1 : text[open] == '(' ? -1 : 0;
        if (depth == 0) {
            break;
        }
    }
    // No matching bracket was found, or the module's path would be empty.
    if (open < 4 || text[open] != '(') {
        return std::nullopt;
    }
    TracedFrame frame;
    frame.module = std::string(text.substr(3, open - 3));
    std::string_view const symbol = text.substr(open + 1, bracket - open - 2); // up to its ')'
    frame.symbol = std::string(symbol.substr(0, symbol.rfind("+0x")));
    frame.address = std::stoul(std::string(address), nullptr, 16);
    return frame;
}

// A failed start returns no id and gives nothing. CLONE_THREAD marks a thread of the same process,
// CLONE_FILES a shared descriptor table; fork and vfork show no flags, so both are false.
std::optional<TracedStart> tracedStart(std::string_view text)
{
    bool const timed = !text.empty() && text.front() >= '0' && text.front() <= '9';
    std::string_view const call = timed ? text.substr(text.find(' ') + 1) : text;
    bool const starts = call.rfind("clone(", 0) == 0 || call.rfind("clone3(", 0) == 0 ||
                        call.rfind("fork(", 0) == 0 || call.rfind("vfork(", 0) == 0;
    long const started = starts ? returnedBy(text) : -1;
    if (started <= 0) {
        return std::nullopt;
    }
    return TracedStart{started, text.find("CLONE_THREAD") != std::string_view::npos,
                       text.find("CLONE_FILES") != std::string_view::npos};
}

// The program's first thread and those made from it with CLONE_THREAD, directly or through one
// another. A forked child and its threads are left out.
std::set<long> programThreads(std::istream& log)
{
    std::vector<long> named; // each thread once, in the order that the log names them
    std::set<long> seen;
    std::set<long> started;
    std::multimap<long, long> threadsMade; // by the thread that made each
    forEachTracedLine(log, [&](TracedLine const& line) {
        if (tracedFrame(line.text)) {
            return;
        }
        if (seen.insert(line.thread).second) {
            named.push_back(line.thread);
        }
        std::optional<TracedStart> const start = tracedStart(line.text);
        if (start) {
            started.insert(start->started);
        }
        if (start && start->thread) {
            threadsMade.emplace(line.thread, start->started);
        }
    });
    // A child's line can come before the call that returns its id, so the first thread named need
    // not be the program's. With 12 named before 10, and 12 started by 10, the root is 10. This
    // can only be judged once the whole log is read.
    auto const root = std::find_if(named.begin(), named.end(),
                                   [&](long thread) { return started.count(thread) == 0; });
    long const first = root != named.end() ? *root : named.empty() ? 0 : named.front();
    std::set<long> own;
    for (std::vector<long> next = {first}; !next.empty();) {
        long const thread = next.back();
        next.pop_back();
        // Each thread is followed once, so the walk ends even if ids that were used again form a
        // circle.
        if (own.insert(thread).second) {
            auto const [from, to] = threadsMade.equal_range(thread);
            for (auto made = from; made != to; ++made) {
                next.push_back(made->second);
            }
        }
    }
    return own;
}

// Counts writes to descriptor 1 by any thread or process in the log, by the bytes that each really
// wrote, not those it asked to write.
std::vector<std::size_t> tracedWriteSizes(std::istream& log)
{
    std::vector<std::size_t> sizes;
    forEachTracedLine(log, [&](TracedLine const& traced) {
        std::optional<TracedCall> const call = tracedCall(traced.text);
        if (call && call->write && call->returned >= 0) {
            sizes.push_back(static_cast<std::size_t>(call->returned));
        }
    });
    return sizes;
}

} // namespace harness
