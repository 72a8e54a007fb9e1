#include "launch.h"

#include "probe_report.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string_view>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace harness {

namespace {

// Whether an inherited environment entry is one that only the caller may give a child: the
// variables that ask a build for a report or a failure.
bool reservedVariable(std::string_view entry)
{
    return entry.rfind(probe::variablePrefix, 0) == 0 ||
           entry.rfind(failer::variablePrefix, 0) == 0;
}

} // namespace

// The harness's environment, less the reserved variables, with `extra` (NAME=value entries) in
// place of any entry of the same name, in the form that execve takes; the strings live in
// `storage`. Where `extra` asks for the allocation probe, the user's own variables of the
// probe's names are passed aside in their places, for the probe to give back to the program.
std::vector<char*> environmentWith(std::vector<std::string> const& extra,
                                   std::vector<std::string>& storage)
{
    storage = extra;
    bool const probed = std::any_of(extra.begin(), extra.end(), [](std::string const& added) {
        return added.rfind(probe::variablePrefix, 0) == 0;
    });
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view const existing = *entry;
        if (probed && existing.rfind(probe::variablePrefix, 0) == 0) {
            storage.push_back(std::string(probe::keptPrefix).append(existing));
            continue;
        }
        std::string_view const name = existing.substr(0, existing.find('=') + 1);
        bool const replaced = std::any_of(extra.begin(), extra.end(), [&](auto const& added) {
            return std::string_view(added).substr(0, name.size()) == name;
        });
        if (!replaced && !reservedVariable(existing)) {
            storage.emplace_back(existing);
        }
    }
    std::vector<char*> pointers;
    pointers.reserve(storage.size() + 1);
    for (auto& entry : storage) {
        pointers.push_back(entry.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

int reportTarget(bool passInherited, std::vector<std::string>& env)
{
    auto const inherited = [](int fd) {
        int const flags = fcntl(fd, F_GETFD);
        return flags != -1 && (flags & FD_CLOEXEC) == 0;
    };
    if (!passInherited || !inherited(reportFd)) {
        return reportFd;
    }
    // Open in this process at all, across exec or not, so that no move between fork and exec
    // can undo another.
    int target = traceFd + 1;
    while (fcntl(target, F_GETFD) != -1) {
        ++target;
    }
    for (char const* name : {probe::fdVariable, failer::fdVariable}) {
        std::string const named = std::string(name) + "=";
        for (auto& entry : env) {
            if (entry == named + std::to_string(reportFd)) {
                entry = named + std::to_string(target);
            }
        }
    }
    return target;
}

std::optional<winsize> callersWindow()
{
    for (int const fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        winsize size{};
        if (isatty(fd) != 0 && ioctl(fd, TIOCGWINSZ, &size) == 0) {
            return size;
        }
    }
    return std::nullopt;
}

bool takeTerminal(int fd, std::optional<winsize> const& size)
{
    bool const sized = !size || ioctl(fd, TIOCSWINSZ, &*size) == 0;
    return sized && ioctl(fd, TIOCSCTTY, 0) == 0 && tcsetpgrp(fd, getpid()) == 0;
}

// Makes `fd` the descriptor `target` of the calling process, kept open across exec, or closes
// `target` when `fd` is -1. Safe to call between fork and exec.
bool moveTo(int fd, int target)
{
    if (fd == -1) {
        return close(target) == 0 || errno == EBADF;
    }
    return fd == target ? fcntl(fd, F_SETFD, 0) != -1 : dup2(fd, target) != -1;
}

// Sets what the child does on a write past a file-size limit, and the limit. Safe to call
// between fork and exec.
bool setFileLimit(OutputWiring const& wiring)
{
    if (wiring.ignoreSigxfsz && std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) {
        return false;
    }
    if (!wiring.fileLimit) {
        return true;
    }
    rlimit const limit{*wiring.fileLimit, *wiring.fileLimit};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// Sets the child's dispositions of the signals that a caller's own could leak into it, and its
// resource limits. Safe to call between fork and exec.
bool setSignalsAndLimits(Options const& options)
{
    for (int const signal : {SIGPIPE, SIGCHLD}) {
        bool const ignored = std::find(options.ignoredSignals.begin(), options.ignoredSignals.end(),
                                       signal) != options.ignoredSignals.end();
        if (std::signal(signal, ignored ? SIG_IGN : SIG_DFL) == SIG_ERR) {
            return false;
        }
    }
    // A limit lowers what the child would inherit, never raises it: above a hard limit that the
    // caller was given, as by `ulimit -v`, setrlimit would fail, and the child with it.
    for (auto const& limit : options.limits) {
        rlimit value{};
        if (getrlimit(limit.resource, &value) != 0) {
            return false;
        }
        value.rlim_max = std::min<rlim_t>(value.rlim_max, limit.value);
        value.rlim_cur = value.rlim_max;
        if (setrlimit(limit.resource, &value) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace harness
