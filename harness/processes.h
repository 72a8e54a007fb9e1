// What /proc tells of a child's processes: those that it left to this process, whether it
// waits for input, and whether it is stopped.
#pragma once

#include <vector>

#include <sys/types.h>

namespace harness {

// This process's children, less the child once it is collected, and whether each has ended
// already (a zombie, as one that the child's process group took with it), which is collected
// and no more.
struct Left {
    pid_t pid;
    bool ended;
};
std::vector<Left> childrenLeft();

// Whether the process `pid`, or one that it started, is blocked reading its standard input while
// none of them runs: false where the system does not tell.
bool waitingForInput(pid_t pid);

// Whether the process `pid` is stopped (by SIGSTOP, SIGTSTP, ... until SIGCONT), or, where it has
// children, as a tracer has its tracee, all of them are: false where the system does not tell.
bool stopped(pid_t pid);

} // namespace harness
