/*
 * Turns strace's log into whole calls and reads the result out of each. forEachTracedLine goes
 * through the log once, holding back the first half of an interrupted call under its thread's id
 * until the second half arrives, and hands on the other lines in log order. tracedLines gathers
 * the same lines into a vector, and tracedCall then parses one line's text by itself, with no
 * state shared between the two steps.
 */
#include "strace_log.h"

#include <map>
#include <sstream>

namespace harness {

void forEachTracedLine(std::istream& log, std::function<void(TracedLine const&)> const& each)
{
    constexpr std::string_view unfinished = " <unfinished ...>";
    std::map<long, std::string> begun; // each thread's call that another one interrupted
    long thread = 0;
    for (std::string text; std::getline(log, text);) {
        std::string_view line = text;
        // A stack frame carries no id of its own, so it takes the thread of the line before it,
        // which is why `thread` outlives each pass of the loop.
        if (line.rfind(" > ", 0) == 0) {
            each({thread, std::string(line)});
            continue;
        }
        // The thread's id: a first field of digits alone (a time has its decimal point), padded
        // with blanks to a width.
        std::size_t const space = line.find(' ');
        thread = 0;
        if (space != std::string_view::npos && space > 0 &&
            line.find_first_not_of("0123456789") == space) {
            thread = std::stol(std::string(line.substr(0, space)));
            line.remove_prefix(std::min(line.find_first_not_of(' ', space), line.size()));
        }
        if (line.size() >= unfinished.size() &&
            line.substr(line.size() - unfinished.size()) == unfinished) {
            // A call that never resumes stays here and is never handed to `each`.
            begun[thread] = std::string(line.substr(0, line.size() - unfinished.size()));
            continue;
        }
        // The 9 characters of " resumed>" are skipped: "5.000000001 write(1, ""..., 41" and a
        // later ") = 41" join into one call that keeps the time 5.000000001.
        std::size_t const resumed = line.find(" resumed>");
        auto const found = begun.find(thread);
        if (line.find(" <... ") != std::string_view::npos && resumed != std::string_view::npos &&
            found != begun.end()) {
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
    TracedCall call;
    std::string_view name = text;
    if (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        std::size_t const space = text.find(' ');
        if (space == std::string_view::npos) {
            return std::nullopt;
        }
        // The fraction is added as a count of nanoseconds, so it must have nine digits:
        // 5.000000020 gives 5000000020.
        std::string const stamp(text.substr(0, space));
        std::size_t const point = stamp.find('.');
        call.time = std::stoll(stamp.substr(0, point)) * 1000000000LL +
                    (point == std::string::npos ? 0 : std::stoll(stamp.substr(point + 1)));
        name.remove_prefix(space + 1);
    }
    // The last " = " is the one before the result, whatever the arguments hold.
    std::size_t const result = text.rfind(" = ");
    call.write = name.rfind("write(1,", 0) == 0 || name.rfind("writev(1,", 0) == 0;
    if ((!call.write && name.rfind("read(0,", 0) != 0) || result == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view const value = text.substr(result + 3);
    // Any other result, such as "?", leaves `returned` at -1 and `error` empty.
    if (!value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos) {
        call.returned = std::stol(std::string(value));
    } else if (value.rfind("-1 ", 0) == 0) {
        call.error = value.substr(3, value.find(' ', 3) - 3);
        std::size_t const open = value.find('(');
        std::size_t const close = value.rfind(')');
        call.why = open != std::string_view::npos && close > open
                       ? value.substr(open + 1, close - open - 1)
                       : call.error;
    }
    return call;
}

} // namespace harness
