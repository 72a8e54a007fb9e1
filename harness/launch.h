// What a child starts with, set between fork and exec: its environment, its descriptors in
// place, its signals' dispositions and its resource limits. Everything that these take is made
// before fork, so that the child makes only calls that are safe there.
#pragma once

#include "options.h"
#include "wiring.h"

#include <string>
#include <vector>

namespace harness {

// The harness's environment, less the variables that ask a build for a report or a failure,
// which only the caller may give, with `extra` (NAME=value entries) in place of any entry of the
// same name, in the form that execve takes; the strings live in `storage`.
std::vector<char*> environmentWith(std::vector<std::string> const& extra,
                                   std::vector<std::string>& storage);

// Makes `fd` the descriptor `target` of the calling process, kept open across exec, or closes
// `target` when `fd` is -1.
bool moveTo(int fd, int target);

// Sets what the child does on a write past a file-size limit, and the limit.
bool setFileLimit(OutputWiring const& wiring);

// Sets the child's dispositions of the signals that a caller's own could leak into it, and its
// resource limits.
bool setSignalsAndLimits(Options const& options);

} // namespace harness
