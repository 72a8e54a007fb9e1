#include "job.h"

#include "live.h"

#include <cerrno>
#include <chrono>
#include <csignal>

namespace {

void stopped(int signal);

bool handle(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART; // a call that the stop interrupts goes on once continued
    return sigemptyset(&action.sa_mask) == 0 && sigaction(signal, &action, nullptr) == 0;
}

// The program is stopped first, so that it does not run on while explain is stopped, and
// continued once explain is; explain stops by the signal's own default action.
void stopped(int signal)
{
    int const saved = errno;
    pid_t const group = harness::runningGroup().load();
    if (group > 0) {
        (void)kill(-group, SIGSTOP);
    }
    auto const from = std::chrono::steady_clock::now();
    sigset_t only;
    if (handle(signal, SIG_DFL) && sigemptyset(&only) == 0 && sigaddset(&only, signal) == 0 &&
        sigprocmask(SIG_UNBLOCK, &only, nullptr) == 0) {
        (void)raise(signal); // returns once explain is continued
    }
    harness::addStopped(std::chrono::steady_clock::now() - from);
    (void)handle(signal, stopped);
    if (group > 0) {
        (void)kill(-group, SIGCONT);
    }
    errno = saved;
}

} // namespace

void stopAsAJob()
{
    struct sigaction old {};
    if (sigaction(SIGTSTP, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
        (void)handle(SIGTSTP, stopped);
    }
}
