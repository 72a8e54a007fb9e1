#include "traced_processes.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

namespace {

// A call of the log's: its name, its arguments as strace wrote them, and what it returned.
struct Made {
    std::string_view name;
    std::vector<std::string_view> arguments;
    std::string_view result;
};

// The call in a line's text, `TIME name(arg, arg) = result`; none where it is not a whole one.
std::optional<Made> madeIn(std::string_view text)
{
    if (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        text.remove_prefix(std::min(text.find(' '), text.size()));
        text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    }
    std::size_t const open = text.find('(');
    std::size_t const equals = text.rfind(" = ");
    if (open == std::string_view::npos || equals == std::string_view::npos || equals < open) {
        return std::nullopt;
    }
    std::string_view const listed = text.substr(0, equals);
    std::size_t const close = listed.rfind(')');
    if (close == std::string_view::npos || close < open) {
        return std::nullopt;
    }
    Made made{text.substr(0, open), {}, text.substr(equals + 3)};
    std::string_view arguments = text.substr(open + 1, close - open - 1);
    while (!arguments.empty()) {
        std::size_t const comma = arguments.find(", ");
        made.arguments.push_back(arguments.substr(0, comma));
        arguments.remove_prefix(comma == std::string_view::npos ? arguments.size() : comma + 2);
    }
    return made;
}

// A descriptor or a count written in decimal, or -1 for anything else.
int numberOf(std::string_view text)
{
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string_view::npos) {
        return -1;
    }
    return std::stoi(std::string(text));
}

// The descriptor that a path names, as /dev/stdout names 1 and /proc/self/fd/3 names 3, from the
// path as strace quotes it; -1 for any other path.
int descriptorNamed(std::string_view quoted)
{
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
        return -1;
    }
    std::string_view const path = quoted.substr(1, quoted.size() - 2);
    if (path == "/dev/stdin" || path == "/dev/stdout" || path == "/dev/stderr") {
        return path == "/dev/stdin" ? 0 : path == "/dev/stdout" ? 1 : 2;
    }
    for (std::string_view const folder : {"/dev/fd/", "/proc/self/fd/"}) {
        if (path.rfind(folder, 0) == 0) {
            return numberOf(path.substr(folder.size()));
        }
    }
    return -1;
}

// The last descriptor of close_range's range, up to ~0U, which strace writes in decimal; or -1.
long lastOf(std::string_view text)
{
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string_view::npos) {
        return -1;
    }
    return std::stol(std::string(text));
}

} // namespace

TracedProcesses::TracedProcesses(std::istream& log)
{
    std::vector<long> named; // each once, in the order that the log names them
    std::set<long> seen;
    forEachTracedLine(log, [&](TracedLine const& line) {
        if (tracedFrame(line.text)) {
            return;
        }
        if (seen.insert(line.thread).second) {
            named.push_back(line.thread);
        }
        if (std::optional<TracedStart> const start = tracedStart(line.text)) {
            makers_[start->started] = {line.thread, start->sharesFiles, start->thread};
        }
    });
    auto const first = std::find_if(named.begin(), named.end(),
                                    [&](long thread) { return makers_.count(thread) == 0; });
    first_ = first != named.end() ? *first : named.empty() ? 0 : named.front();
}

TracedProcesses::Thread& TracedProcesses::threadOf(long thread)
{
    // A thread or process is first named once the call that made it is under way, if not ended:
    // it starts with its maker's descriptors as they are then, its own copy of them where it is
    // a process of its own. Those not yet met are made from the first that made them on.
    std::vector<long> unmet;
    for (long at = thread; threads_.count(at) == 0;) {
        unmet.push_back(at);
        auto const maker = makers_.find(at);
        if (maker == makers_.end() ||
            std::find(unmet.begin(), unmet.end(), maker->second.thread) != unmet.end()) {
            break;
        }
        at = maker->second.thread;
    }
    for (auto next = unmet.rbegin(); next != unmet.rend(); ++next) {
        Thread made;
        auto const maker = makers_.find(*next);
        auto const by =
            maker == makers_.end() ? threads_.end() : threads_.find(maker->second.thread);
        if (by != threads_.end()) {
            made.files = maker->second.sharesFiles ? by->second.files
                                                   : std::make_shared<Files>(*by->second.files);
            made.ours = by->second.ours;
            made.firstProcess = by->second.firstProcess && maker->second.sameProcess;
            made.replacement = by->second.replacement;
        } else {
            made.files = std::make_shared<Files>(Files{{1}, {}, {}});
            made.ours = *next == first_;
            made.firstProcess = *next == first_;
        }
        threads_.emplace(*next, std::move(made));
    }
    return threads_.at(thread);
}

TracedProcesses::Seen TracedProcesses::see(TracedLine const& line)
{
    // The program's first call is the exec by which strace started it.
    bool const starting = line.thread == first_ && !firstExec_;
    firstExec_ = firstExec_ || line.thread == first_;
    Thread& thread = threadOf(line.thread);
    Seen seen{thread.ours, tracedCall(line.text, thread.files->output), thread.replacement};
    if (seen.call) {
        return seen;
    }
    // A write to the output that the process closed fails, as the process's own.
    if (std::optional<TracedCall> failed = tracedCall(line.text, thread.files->closed);
        failed && failed->write && !failed->error.empty()) {
        seen.call = std::move(failed);
        return seen;
    }
    std::optional<Made> const made = madeIn(line.text);
    if (!made) {
        return seen;
    }
    Files& files = *thread.files;
    int const result = numberOf(made->result);
    auto const argument = [&](std::size_t at) {
        return at < made->arguments.size() ? made->arguments[at] : std::string_view();
    };
    // The descriptor that the call returned now reaches what `from` does, closed on exec where
    // `onExec` says so.
    auto const copied = [&](int from, bool onExec) {
        int const to = result;
        if (to < 0) {
            return;
        }
        files.closeOnExec.erase(to);
        files.closed.erase(to);
        if (files.output.count(from) != 0) {
            files.output.insert(to);
            if (onExec) {
                files.closeOnExec.insert(to);
            }
        } else {
            files.output.erase(to);
        }
    };
    std::string_view const name = made->name;
    if (name == "dup" || name == "dup2" || name == "dup3") {
        bool const onExec =
            name == "dup3" && argument(2).find("O_CLOEXEC") != std::string_view::npos;
        copied(numberOf(argument(0)), onExec);
    } else if (name == "fcntl" && (argument(1) == "F_DUPFD" || argument(1) == "F_DUPFD_CLOEXEC")) {
        copied(numberOf(argument(0)), argument(1) == "F_DUPFD_CLOEXEC");
    } else if (name == "fcntl" && argument(1) == "F_SETFD" && result == 0) {
        int const fd = numberOf(argument(0));
        if (argument(2).find("FD_CLOEXEC") != std::string_view::npos &&
            files.output.count(fd) != 0) {
            files.closeOnExec.insert(fd);
        } else {
            files.closeOnExec.erase(fd);
        }
    } else if (name == "close" && (result == 0 || made->result.rfind("-1 EINTR", 0) == 0)) {
        int const fd = numberOf(argument(0));
        if (files.output.erase(fd) != 0) {
            files.closed.insert(fd);
        }
        files.closeOnExec.erase(fd);
    } else if ((name == "openat" || name == "open") && result >= 0) {
        // A path that names a descriptor of its own opens what that one reaches: /dev/stdout
        // the output.
        std::size_t const at = name == "openat" ? 1 : 0;
        int const named = descriptorNamed(argument(at));
        files.closed.erase(result);
        files.closeOnExec.erase(result);
        if (named >= 0 && files.output.count(named) != 0) {
            files.output.insert(result);
            if (argument(at + 1).find("O_CLOEXEC") != std::string_view::npos) {
                files.closeOnExec.insert(result);
            }
        } else {
            files.output.erase(result);
        }
    } else if (name == "close_range" && result == 0) {
        // Each descriptor of the range is closed, or with CLOSE_RANGE_CLOEXEC closed on exec;
        // with CLOSE_RANGE_UNSHARE, in a table of the thread's own, no longer its process's.
        long const first = numberOf(argument(0));
        long const last = lastOf(argument(1));
        bool const onExec = argument(2).find("CLOSE_RANGE_CLOEXEC") != std::string_view::npos;
        if (argument(2).find("CLOSE_RANGE_UNSHARE") != std::string_view::npos) {
            thread.files = std::make_shared<Files>(*thread.files);
        }
        Files& table = *thread.files;
        std::vector<int> inRange;
        for (int const fd : table.output) {
            if (first >= 0 && fd >= first && fd <= last) {
                inRange.push_back(fd);
            }
        }
        for (int const fd : inRange) {
            if (onExec) {
                table.closeOnExec.insert(fd);
            } else {
                table.output.erase(fd);
                table.closeOnExec.erase(fd);
                table.closed.insert(fd);
            }
        }
    } else if ((name == "execve" || name == "execveat") && result == 0) {
        if (starting) {
            return seen;
        }
        // Another program from now on, in a table of its own, without what closes on exec.
        auto replaced = std::make_shared<Files>();
        for (int const fd : files.output) {
            if (files.closeOnExec.count(fd) == 0) {
                replaced->output.insert(fd);
            }
        }
        thread.files = std::move(replaced);
        // The program's own process replaced itself; a child of its, another program started.
        if (thread.ours && thread.firstProcess) {
            replacedItself_ = true;
            thread.replacement = true;
        } else if (thread.ours) {
            startedOthers_ = true;
        }
        thread.ours = false;
    }
    return seen;
}

} // namespace harness
