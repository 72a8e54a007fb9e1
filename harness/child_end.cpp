// How a child and what it leaves are ended and collected: killed through its pidfd and by its
// process group, signalled, and reaped, with the processes that it left running.
#include "child.h"

#include "launch.h"
#include "processes.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// glibc 2.36 declares these two without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

namespace harness {

Child::~Child()
{
    // Nothing can be done here about a failure, and a caller has its outcome already.
    if (pid_ > 0 && !ended_) {
        killChild();
        (void)waitpid(pid_, nullptr, 0);
        pid_t running = pid_;
        runningGroup().compare_exchange_strong(running, 0);
    }
}

Child::Subreaper::~Subreaper()
{
    if (made) {
        (void)prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
}

// Once the child is stopped, what it wrote that is still in its output's pipe is collected too:
// every byte that reached the output is in its outcome. As much as the largest pipe that the
// system gives by default holds (1 MiB), so that a program left running that writes on is not
// waited for.
void Child::drainOutput()
{
    constexpr int pieces = 16; // of 64 KiB each
    for (int piece = 0; piece < pieces && output_.parent; ++piece) {
        pollfd ready{output_.parent.get(), POLLIN, 0};
        if (poll(&ready, 1, 0) != 1) {
            return;
        }
        takeOutput();
    }
}

// Kills the child through its pidfd, which names that process and no other, whatever has become
// of its pid.
void Child::killChild() noexcept
{
    if (exited_) {
        (void)pidfd_send_signal(exited_.get(), SIGKILL, nullptr, 0);
    }
    killGroup();
}

// Kills what is left of the child's process group. Only while the child is not yet collected,
// when no other process can have the group's id.
void Child::killGroup() const noexcept
{
    if (pid_ > 0 && !ended_) {
        (void)kill(-pid_, SIGKILL);
    }
}

void Child::signal(int number)
{
    if (pidfd_send_signal(exited_.get(), number, nullptr, 0) == -1) {
        failWithErrno("pidfd_send_signal");
    }
}

// The processes that the child left and that have become this process's own children, since it
// is their subreaper: those that have ended are collected; with `running`, those that still run
// are stopped and collected too, and so is whatever they leave in turn. This process starts no
// other child while one runs.
void Child::stopLeftRunning(bool running)
{
    for (std::vector<Left> left = childrenLeft(); !left.empty(); left = childrenLeft()) {
        for (Left const& child : left) {
            if (running && !child.ended) {
                (void)kill(child.pid, SIGKILL);
                ++leftRunning_;
            }
            if (running || child.ended) {
                (void)waitpid(child.pid, nullptr, 0);
            }
        }
        if (!running) {
            return;
        }
    }
}

// Collects the child's status once it has ended; throws when it cannot be collected, as when
// the caller ignores SIGCHLD and the system reaps the child itself.
void Child::reap(int flags)
{
    // Once the child has ended, nothing that it started may go on writing to its output. Where
    // the programs that it left are stopped after a moment, and said, those of its group are
    // among them: they have become this process's children.
    if (flags == WNOHANG && !stopsLeftRunning_) {
        killGroup();
    }
    pid_t const got = waitpid(pid_, &status_, flags);
    if (got == -1) {
        failWithErrno("cannot collect the status of " + std::to_string(pid_));
    }
    ended_ = got == pid_;
    if (ended_) {
        pid_t running = pid_;
        runningGroup().compare_exchange_strong(running, 0);
    }
}

} // namespace harness
