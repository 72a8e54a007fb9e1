#include "processes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/syscall.h>

namespace harness {

namespace {

// The state of the process `pid` in /proc/PID/stat (the pid, the command in parentheses, then
// the state), or 0 where it is gone. Read through getline, which turns a failed read, as of a
// process that ends meanwhile (ESRCH), into a failed stream: read straight from the stream's
// buffer, the failure would be thrown.
char stateOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::size_t const close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '\0';
}

} // namespace

bool stopped(pid_t pid)
{
    if (stateOf(pid) == 'T') {
        return true;
    }
    std::vector<pid_t> children;
    std::error_code error;
    std::filesystem::path const process = "/proc/" + std::to_string(pid);
    for (auto const& task : std::filesystem::directory_iterator(process / "task", error)) {
        std::ifstream listed(task.path() / "children");
        for (pid_t child = 0; listed >> child;) {
            children.push_back(child);
        }
    }
    return !children.empty() && std::all_of(children.begin(), children.end(),
                                            [](pid_t child) { return stateOf(child) == 'T'; });
}

std::vector<Left> childrenLeft()
{
    std::vector<Left> left;
    std::error_code error;
    for (auto const& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream children(task.path() / "children");
        for (pid_t pid = 0; children >> pid;) {
            char const state = stateOf(pid);
            left.push_back({pid, state == 'Z' || state == 'X'});
        }
    }
    return left;
}

// /proc/PID/task/TID/syscall names the call that a thread is blocked in, then its arguments, or
// says "running". A tracer, as strace is, waits for its tracee, which is among its children.
bool waitingForInput(pid_t pid)
{
    bool reading = false;
    std::vector<pid_t> left{pid};
    while (!left.empty()) {
        std::filesystem::path const process = "/proc/" + std::to_string(left.back());
        left.pop_back();
        std::error_code error;
        for (auto const& task : std::filesystem::directory_iterator(process / "task", error)) {
            std::ifstream call(task.path() / "syscall");
            std::string number;
            std::string fd;
            if (!(call >> number) || number == "running") {
                return false;
            }
            call >> fd;
            bool const read =
                number == std::to_string(SYS_read) || number == std::to_string(SYS_readv);
            reading = reading || (read && fd == "0x0");
            std::ifstream children(task.path() / "children");
            for (pid_t child = 0; children >> child;) {
                left.push_back(child);
            }
        }
        if (error) {
            return false;
        }
    }
    return reading;
}

} // namespace harness
