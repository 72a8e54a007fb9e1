#include "processes.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace harness {

std::vector<Left> childrenLeft()
{
    std::vector<Left> left;
    std::error_code error;
    for (auto const& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream children(task.path() / "children");
        for (pid_t pid = 0; children >> pid;) {
            // /proc/PID/stat: the pid, the command in parentheses, then the state.
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string const line((std::istreambuf_iterator<char>(stat)), {});
            std::size_t const close = line.rfind(')');
            bool const ended = close != std::string::npos && close + 2 < line.size() &&
                               (line[close + 2] == 'Z' || line[close + 2] == 'X');
            left.push_back({pid, ended});
        }
    }
    return left;
}

} // namespace harness
