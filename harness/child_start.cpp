// How a child is made and started: its wiring, its input and output, and the fork and exec that
// put them in place.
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

namespace {

// How much is read at a time: from a record socket one read takes one whole record, so this is
// more than the buffer of C stdio that a program writes from.
constexpr std::size_t pieceSize = 65536;

} // namespace

Child::Child(std::string const& program, Options const& options, std::string_view input)
    : input_(wireInput(options), options), output_(wireOutput(options)), cancel_(options.cancel),
      errTo_(options.errTo), errGiven_(options.errGiven), errKeepAtMost_(options.errKeepAtMost),
      keepAtMost_(options.keepAtMost), passedOn_(options.outTo),
      untimed_(options.untimedWhileWaiting), buffer_(pieceSize),
      deadline_(std::chrono::steady_clock::now() + options.timeLimit)
{
    reportTo_ = options.reportTo;
    askBy_ = options.askBy;
    stopOnCancel_ = options.stopOnCancel;
    answered_ = options.answered;
    // Where the system cannot make this process a subreaper, as under qemu-user, what the child
    // leaves running is left to run, as without the option.
    int already = 0;
    if (options.stopLeftRunning && prctl(PR_GET_CHILD_SUBREAPER, &already) == 0 && already == 0) {
        subreaper_.made = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    }
    stopsLeftRunning_ = options.stopLeftRunning && (already != 0 || subreaper_.made);
    if (access(program.c_str(), X_OK) != 0) {
        failWithErrno(program);
    }
    if (errGiven_ == -1) {
        auto [errRead, errWrite] = makePipe();
        err_ = std::move(errRead);
        errChild_ = std::move(errWrite);
    }
    if (options.report) {
        // A socket, which keeps the probe's lines out of a trace of the writes; of records, so
        // that each send arrives whole, whichever of the program's processes made it.
        auto [reportRead, reportWrite] = makeSocketPipe(SOCK_SEQPACKET);
        report_ = std::move(reportRead);
        reportChild_ = atOrAbove(std::move(reportWrite), traceFd + 1);
    }
    input_.send(input);
    input_.write();
    if (input_.allBeforeStart() && !input_.allWritten()) {
        throw std::length_error("more input than a pipe holds");
    }
    std::vector<std::string> command = output_.prefix;
    std::vector<std::string> const programCommand =
        options.native ? std::vector<std::string>{program} : commandFor(program);
    command.insert(command.end(), programCommand.begin(), programCommand.end());
    command.insert(command.end(), options.args.begin(), options.args.end());
    start(std::move(command), options);
}

// Forks and runs `command` with the wiring's descriptors in place. Everything the child needs is
// made before fork, which leaves it only calls that are safe between fork and exec.
void Child::start(std::vector<std::string> command, Options const& options)
{
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (auto& word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    std::vector<std::string> env = options.env;
    env.insert(env.end(), output_.env.begin(), output_.env.end());
    if (output_.prefix.empty()) {
        env.insert(env.end(), options.programEnv.begin(), options.programEnv.end());
    }
    int const reportAt = reportChild_ ? reportTarget(options.passInherited, env) : reportFd;
    std::vector<std::string> envStorage;
    std::vector<char*> const envp = environmentWith(env, envStorage);

    sigset_t noSignals;
    sigemptyset(&noSignals);
    int const in = input_.childEnd().get();
    int const out = output_.child.get();
    int const err = errChild_ ? errChild_.get() : errGiven_;
    int const report = reportChild_.get();
    int const trace = output_.traceChild.get();

    // On a pseudo-terminal the child leads a session of its own, in the foreground of the one
    // that it reads, or else writes, with the window size of the caller's terminal.
    int const terminal = options.source == Source::Terminal ? 0
                         : options.sink == Sink::Terminal   ? 1
                                                            : -1;
    std::optional<winsize> const window = callersWindow();

    pid_ = fork();
    if (pid_ == -1) {
        failWithErrno("fork");
    }
    if (pid_ == 0) {
        // A step that fails here ends the child with 126, which no program of ours returns. The
        // report and trace pipes come from above traceFd, so that neither move undoes another.
        // A process group of its own, which holds whatever it starts too: a tracer's tracees,
        // which outlive a tracer that is killed, and programs that the program starts.
        // On a pseudo-terminal, a session of its own, which is a process group too; a terminal
        // that cannot be taken, as one already hung up, is left as it is.
        bool const grouped = (terminal != -1 && setsid() != -1) || setpgid(0, 0) == 0;
        bool const ready = grouped && moveTo(in, 0) && moveTo(out, 1) && moveTo(err, 2) &&
                           ((report == -1 && options.passInherited) || moveTo(report, reportAt)) &&
                           (trace == -1 || moveTo(trace, traceFd)) &&
                           setSignalsAndLimits(options) && setFileLimit(output_) &&
                           sigprocmask(SIG_SETMASK, &noSignals, nullptr) == 0;
        if (terminal != -1) {
            (void)takeTerminal(terminal, window);
        }
        if (terminal == 0 && options.sink == Sink::Terminal && window) {
            (void)ioctl(1, TIOCSWINSZ, &*window);
        }
        // No other descriptor of the caller's, open across exec or not, reaches the program,
        // unless the caller passes on those that it inherited.
        if (!options.passInherited) {
            (void)close_range(trace == -1 ? traceFd : traceFd + 1U, ~0U, 0);
        }
        if (ready) {
            execve(argv.front(), argv.data(), envp.data());
        }
        _exit(126);
    }
    int const pidfd = pidfd_open(pid_, 0);
    if (pidfd == -1) {
        // No pidfd, no run: the child is ended and collected here, since no destructor will.
        int const error = errno;
        (void)kill(pid_, SIGKILL);
        (void)waitpid(pid_, nullptr, 0);
        errno = error;
        failWithErrno("pidfd_open");
    }
    exited_ = Fd(pidfd);
    runningGroup().store(pid_);
    input_.childEnd().reset();
    output_.child.reset();
    errChild_.reset();
    reportChild_.reset();
    output_.traceChild.reset();
}

} // namespace harness
