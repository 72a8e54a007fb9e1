// What a child starts with, set between fork and exec: its environment, its descriptors in
// place, its signals' dispositions and its resource limits. Everything that these take is made
// before fork, so that the child makes only calls that are safe there.
#pragma once

#include "options.h"
#include "wiring.h"

#include <optional>
#include <string>
#include <vector>

#include <sys/ioctl.h>

namespace harness {

// The harness's environment, less the variables that ask a build for a report or a failure,
// which only the caller may give, with `extra` (NAME=value entries) in place of any entry of the
// same name, in the form that execve takes; the strings live in `storage`.
std::vector<char*> environmentWith(std::vector<std::string> const& extra,
                                   std::vector<std::string>& storage);

// The descriptor that the child finds the report on: reportFd, or, where the caller's own
// descriptors are passed on and one of them is reportFd, the lowest that this process has not
// open above traceFd, which `env`'s entries that name the report's descriptor are changed to.
int reportTarget(bool passInherited, std::vector<std::string>& env);

// The window size of the caller's terminal: that of its standard input, output or error,
// whichever is one first, or none.
std::optional<winsize> callersWindow();

// Gives the pseudo-terminal `fd` the window size `size`, where there is one, and makes it the
// controlling terminal of the calling process, a session's leader, with the process in its
// foreground, as a terminal's shell makes a program that it starts.
bool takeTerminal(int fd, std::optional<winsize> const& size);

// Makes `fd` the descriptor `target` of the calling process, kept open across exec, or closes
// `target` when `fd` is -1.
bool moveTo(int fd, int target);

// Sets what the child does on a write past a file-size limit, and the limit.
bool setFileLimit(OutputWiring const& wiring);

// Sets the child's dispositions of the signals that a caller's own could leak into it, and its
// resource limits.
bool setSignalsAndLimits(Options const& options);

} // namespace harness
