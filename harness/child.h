// Runs a built program as a child process, with the standard input, arguments and kind of
// standard output a caller chooses, and collects what it wrote, write by write where the sink
// can tell, and how it ended. Every child runs under a time limit, so no caller can hang. The
// harness changes nothing of its caller's process: no descriptor, no signal's disposition.
#pragma once

#include "fd.h"
#include "input.h"
#include "live.h"
#include "machine.h"
#include "options.h"
#include "wiring.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace harness {

struct Outcome {
    // What reached standard output, for every sink that collects it (less what readUntil
    // returned already).
    std::string out;
    std::size_t outSize = 0;         // all that reached standard output, kept in `out` or not
    std::vector<std::string> writes; // Sink::Records and Sink::Terminal: one write(2) an element
    std::string report;              // what the child wrote on reportFd, for Options::report
    // strace's log, for Options::trace: in a file of its own, which the log may fill as far as
    // the disk lets it, never the harness's memory.
    std::shared_ptr<TempFile const> trace;
    std::string err;
    int exitCode = -1; // when the child exited
    int signal = 0;    // the signal that ended the child, or 0
    // Stopped before it ended: at the time limit, or, with `interrupted`, once Options::cancel
    // became readable, where the options asked for its outcome then (stopOnCancel).
    bool timedOut = false;
    bool interrupted = false;
    bool inputCopyCut = false;   // more input was passed on than Options::inputCopyAtMost
    std::size_t leftRunning = 0; // programs that it left running, stopped: stopLeftRunning
    // The time that it spent waiting for input, left out of its time limit
    // (Options::untimedWhileWaiting).
    std::chrono::milliseconds waited{0};
};

// What a run throws when Options::cancel stopped it.
class Cancelled : public std::runtime_error {
  public:
    Cancelled() : std::runtime_error("the run was cancelled") {}
};

// A running child. Input is queued with send() and written as the child takes it, while its
// output is collected, so neither side can block the other.
class Child {
  public:
    // `input` is in standard input's pipe before the child starts where the source needs it
    // there, and written first otherwise.
    explicit Child(std::string const& program, Options const& options = {},
                   std::string_view input = {});
    Child(Child const&) = delete;
    Child& operator=(Child const&) = delete;
    ~Child();

    void send(std::string_view bytes);
    // Sends the signal `number` to the child.
    void signal(int number);
    pid_t pid() const
    {
        return pid_;
    }
    // Ends the child's standard input once everything sent has been written.
    void closeInput();
    // Collects standard output until what came since the last call ends with `text`, the output
    // ends, or the time limit passes, and returns what came.
    std::string readUntil(std::string_view text);
    // Waits for the child to end, collecting the rest of its output; kills it at the time limit.
    Outcome finish();

  private:
    template <typename Done>
    bool pumpUntil(Done done);
    void start(std::vector<std::string> command, Options const& options);
    void reap(int flags);
    void killChild() noexcept;
    void killGroup() const noexcept;
    void stopLeftRunning(bool running);
    std::size_t readPiece(Fd& fd, std::string& text);
    void takeOutput();
    void drainOutput();
    void trimKept();
    void askWhere();

    // This process made the subreaper of what the child leaves while the child is run, where it
    // was not one already: as it was again once the child is gone, however the run ends.
    struct Subreaper {
        Subreaper() = default;
        Subreaper(Subreaper const&) = delete;
        Subreaper& operator=(Subreaper const&) = delete;
        ~Subreaper();
        bool made = false;
    };
    Subreaper subreaper_;
    pid_t pid_ = -1;
    Fd exited_; // a pidfd: readable once the child has ended
    bool ended_ = false;
    int status_ = 0;
    Input input_;
    OutputWiring output_;
    Fd err_;
    Fd report_;
    Fd reportChild_; // the child's end of the report pipe, until it starts
    Fd errChild_;    // the child's end of standard error, until it starts
    int cancel_ = -1;
    int errTo_ = -1;
    int errGiven_ = -1;
    std::size_t errKeepAtMost_ = 0;
    std::string outText_;
    std::size_t outSeen_ = 0; // all that came, kept in outText_ or not
    std::size_t keepAtMost_ = 0;
    PassedOn passedOn_;
    bool untimed_ = false;
    Waits waits_;
    Waits stops_; // the time that the child is stopped, which is left out of its limit too
    std::chrono::steady_clock::duration callerStopped_ = callerStopped(); // as last seen
    std::vector<std::string> writes_;
    std::string reportText_;
    std::function<void(std::string_view)> reportTo_;
    std::function<int()> askBy_;
    bool stopOnCancel_ = false;
    bool cancelled_ = false;   // the cancel descriptor became readable, and is watched no more
    bool interrupted_ = false; // and so stopped the child before it ended
    std::function<bool()> answered_;
    // strace's log: held while it is short, and in a file of its own once it is not, so that
    // a short run takes no descriptor more, and a long one no more memory.
    static constexpr std::size_t traceSpilledAt = std::size_t{1} << 20;
    void spillTrace(std::size_t atLeast);
    std::string traceText_;
    std::shared_ptr<TempFile> traceLog_;
    std::size_t outTaken_ = 0; // how much of outText_ readUntil has returned
    std::string errText_;
    std::vector<char> buffer_; // for each read of the child's output
    // For a batched output: whether the last read filled the buffer, so that more is read at
    // once, and else when the output is read next.
    bool outputEager_ = true;
    std::chrono::steady_clock::time_point outputDue_;
    std::chrono::steady_clock::time_point deadline_;
    bool stopsLeftRunning_ = false;
    std::optional<std::chrono::steady_clock::time_point> endedAt_; // once ended, with others left
    std::size_t leftRunning_ = 0;
};

// Runs a program to its end with the given standard input, then closed (for Source::HeldOpen,
// left open).
Outcome run(std::string const& program, std::string_view input = {}, Options const& options = {});

} // namespace harness
