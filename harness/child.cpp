#include "child.h"

#include "launch.h"
#include "processes.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <stdexcept>
#include <string_view>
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

// How often, in milliseconds, output kept in a file gives back the room of what is not kept,
// and in what steps.
constexpr int trimEvery = 10;
// How often, in milliseconds, a batched output that comes a little at a time is read.
constexpr std::chrono::milliseconds batchEvery{10};
constexpr std::size_t trimBlock = 1 << 20;
// How long the programs that a child leaves running have to end once it has ended, before they
// are stopped, and how often they are looked for meanwhile, in milliseconds.
constexpr std::chrono::milliseconds leftRunningGrace{200};
constexpr int leftRunningEvery = 20;

} // namespace

void Child::send(std::string_view bytes)
{
    input_.send(bytes);
}

void Child::closeInput()
{
    input_.close();
}

// Writes pending input and collects output until `done()` holds; false when the time limit
// passes first, or, with stopOnCancel, the cancel descriptor becomes readable.
template <typename Done>
bool Child::pumpUntil(Done done)
{
    while (!done()) {
        int const writeFd = input_.writeFd();
        int const sourceFd = input_.sourceFd();
        std::vector<pollfd> fds;
        if (writeFd != -1) {
            fds.push_back({writeFd, POLLOUT, 0});
        }
        if (sourceFd != -1) {
            fds.push_back({sourceFd, POLLIN, 0});
        }
        // A batched output is read once it is due, and to its end once the child has ended.
        auto const due = outputDue_ - std::chrono::steady_clock::now();
        bool const outputNow = !output_.batched || ended_ || outputEager_ || due.count() <= 0;
        for (Fd const* fd : {&output_.parent, &err_, &report_, &output_.traceParent}) {
            if (*fd && (fd != &output_.parent || outputNow)) {
                fds.push_back({fd->get(), POLLIN, 0});
            }
        }
        if (!ended_) {
            fds.push_back({exited_.get(), POLLIN, 0});
        }
        if (fds.empty()) {
            return true; // nothing more can arrive
        }
        if (cancel_ != -1 && !cancelled_) {
            fds.push_back({cancel_, POLLIN, 0});
        }
        if (untimed_ && !ended_) {
            deadline_ += waits_.look(pid_, input_.awaitsSource());
        }
        // A child stopped, as by Ctrl-Z at its terminal, takes none of its time until continued.
        if (!ended_) {
            deadline_ += stops_.lookBy([&] { return stopped(pid_); });
        }
        // So does the time that the caller was stopped, with the child, as a shell's job.
        auto const callerStopped = harness::callerStopped();
        deadline_ += callerStopped - callerStopped_;
        callerStopped_ = callerStopped;
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline_ - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        // Output kept in a file is looked at now and then, so that what is not kept takes no
        // room on disk.
        int wait = static_cast<int>(left.count()) + 1;
        bool const trimming = output_.kept && keepAtMost_ != 0;
        bool const passing = output_.kept && passedOn_.active();
        wait = trimming || passing ? std::min(wait, trimEvery) : wait;
        wait = endedAt_ ? std::min(wait, leftRunningEvery) : wait;
        wait = !ended_ ? std::min(wait, static_cast<int>(Waits::every.count())) : wait;
        if (!outputNow && output_.parent) {
            auto const untilDue = std::chrono::duration_cast<std::chrono::milliseconds>(due);
            wait = std::min(wait, static_cast<int>(untilDue.count()) + 1);
        }
        if (poll(fds.data(), fds.size(), wait) == -1) {
            if (errno == EINTR) {
                continue;
            }
            failWithErrno("poll");
        }
        if (passing) {
            passedOn_.grown(output_.kept->fd().get());
        }
        if (trimming) {
            trimKept();
        }
        for (auto const& polled : fds) {
            if (polled.revents == 0) {
                continue;
            }
            if (polled.fd == cancel_ && !stopOnCancel_) {
                throw Cancelled();
            }
            if (polled.fd == cancel_) {
                // A child that has ended already is collected to its end all the same.
                cancelled_ = true;
                if (!ended_) {
                    interrupted_ = true;
                    return false;
                }
                continue;
            }
            if (polled.fd == writeFd) {
                input_.write();
            } else if (polled.fd == sourceFd) {
                input_.refill();
            } else if (polled.fd == output_.parent.get()) {
                takeOutput();
            } else if (polled.fd == err_.get()) {
                std::size_t const got = readPiece(err_, errText_);
                if (errTo_ != -1 && got > 0) {
                    passOn(errTo_, std::string_view(errText_).substr(errText_.size() - got));
                }
                if (errKeepAtMost_ != 0 && errText_.size() > errKeepAtMost_) {
                    errText_.resize(errKeepAtMost_);
                }
            } else if (polled.fd == report_.get()) {
                std::size_t const got = readPiece(report_, reportText_);
                if (reportTo_ && got > 0) {
                    reportTo_(reportText_);
                    reportText_.clear();
                }
            } else if (polled.fd == output_.traceParent.get()) {
                readPiece(output_.traceParent, traceText_);
                spillTrace(traceSpilledAt);
            } else if (polled.fd == exited_.get()) {
                reap(WNOHANG);
            }
        }
    }
    return true;
}

// Collects what one read of the output brings: passed on, kept as far as it is kept, and
// counted.
void Child::takeOutput()
{
    std::size_t const kept = outText_.size();
    std::size_t const got = readPiece(output_.parent, outText_);
    outSeen_ += got;
    outputEager_ = got == buffer_.size();
    if (!outputEager_) {
        outputDue_ = std::chrono::steady_clock::now() + batchEvery;
    }
    if (passedOn_.active() && got > 0) {
        passedOn_.piece(std::string_view(outText_).substr(outText_.size() - got));
    }
    if (keepAtMost_ != 0 && outText_.size() > keepAtMost_) {
        outText_.resize(std::max(kept, keepAtMost_));
    }
    if (output_.eachReadIsAWrite && got > 0 && outText_.size() > kept) {
        writes_.push_back(outText_.substr(kept));
    }
}

// At the time limit: what the child sent before it is read, then, where it can be asked where
// it is, it is asked, and asked again should it not answer soon (as when the signal came while
// it was reporting), for half a second at most in all. A child that has ended, or that runs
// under a tracer, is not asked.
void Child::askWhere()
{
    constexpr std::chrono::milliseconds drain{20};
    constexpr std::chrono::milliseconds eachAsk{100};
    constexpr int asks = 5;
    // Under a tracer the child is the tracer, which the signal is not for.
    if (!askBy_ || !answered_ || ended_ || !output_.prefix.empty()) {
        return;
    }
    deadline_ = std::chrono::steady_clock::now() + drain;
    pumpUntil([&] { return ended_ || !report_; });
    for (int ask = 0; ask < asks && !ended_ && report_ && !answered_(); ++ask) {
        int const by = askBy_();
        if (by <= 0 || pidfd_send_signal(exited_.get(), by, nullptr, 0) == -1) {
            return;
        }
        deadline_ = std::chrono::steady_clock::now() + eachAsk;
        pumpUntil([&] { return ended_ || !report_ || answered_(); });
    }
}

// Gives back the disk space of the kept file's bytes past what is kept. Its size stays as it is,
// so that the child sees its output grow as it writes; the bytes are read back as zeros, and
// never read. A file system that cannot punch holes keeps them. Output that is passed on is
// given back only once it has been.
void Child::trimKept()
{
    struct stat file {};
    int const fd = output_.kept->fd().get();
    auto const block = static_cast<off_t>(trimBlock);
    off_t const from = (static_cast<off_t>(keepAtMost_) + block - 1) / block * block;
    if (fstat(fd, &file) != 0) {
        return;
    }
    off_t const until =
        passedOn_.active() ? std::min(file.st_size, passedOn_.passed()) : file.st_size;
    if (until > from + block && static_cast<off_t>(file.st_blocks) * 512 > from + block) {
        static_cast<void>(
            fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, from, until - from));
    }
}

// Appends what one read from `fd` brings to `text`, and returns its size; closes `fd` at the
// end of the stream (a terminal whose other side has closed reads as an error, EIO).
void Child::spillTrace(std::size_t atLeast)
{
    if (traceText_.size() < atLeast) {
        return;
    }
    if (!traceLog_) {
        traceLog_ = std::make_shared<TempFile>();
    }
    // A log cut short would pass for a trace that missed writes: a write that fails is the
    // harness's own failure.
    std::string_view left = traceText_;
    while (!left.empty()) {
        ssize_t const put = write(traceLog_->fd().get(), left.data(), left.size());
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            failWithErrno("cannot keep strace's log in a temporary file");
        }
        left.remove_prefix(static_cast<std::size_t>(put));
    }
    traceText_.clear();
}

std::size_t Child::readPiece(Fd& fd, std::string& text)
{
    // A record of the output is one write, read whole however long: its length comes first.
    // So is a record of the report, which is whole lines.
    if ((output_.eachReadIsAWrite && &fd == &output_.parent) || &fd == &report_) {
        ssize_t const length = recv(fd.get(), nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
        if (length > 0 && static_cast<std::size_t>(length) > buffer_.size()) {
            buffer_.resize(static_cast<std::size_t>(length));
        }
    }
    ssize_t const got = read(fd.get(), buffer_.data(), buffer_.size());
    if (got > 0) {
        text.append(buffer_.data(), static_cast<std::size_t>(got));
        return static_cast<std::size_t>(got);
    }
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        fd.reset();
    }
    return 0;
}

std::string Child::readUntil(std::string_view text)
{
    auto const arrived = [&] {
        std::string_view const fresh = std::string_view(outText_).substr(outTaken_);
        return !output_.parent ||
               (fresh.size() >= text.size() && fresh.substr(fresh.size() - text.size()) == text);
    };
    pumpUntil(arrived);
    std::string fresh = outText_.substr(outTaken_);
    outTaken_ = outText_.size();
    return fresh;
}

Outcome Child::finish()
{
    Outcome outcome;
    if (!pumpUntil([&] {
            bool const over =
                ended_ && !output_.parent && !err_ && !report_ && !output_.traceParent;
            // A program that the child left running, out of its process group, is given a
            // moment to end, as to finish its output, then stopped.
            if (!ended_ || !stopsLeftRunning_) {
                return over;
            }
            stopLeftRunning(false); // those that have ended already
            if (childrenLeft().empty()) {
                return over;
            }
            auto const now = std::chrono::steady_clock::now();
            endedAt_ = endedAt_.value_or(now);
            if (now - *endedAt_ >= leftRunningGrace) {
                stopLeftRunning(true);
            }
            return false;
        })) {
        // From the limit on, the child is given no more time, waiting or not.
        untimed_ = false;
        askWhere();
        killChild();
        if (!ended_) {
            reap(0);
        }
        drainOutput();
        outcome.timedOut = true;
        outcome.interrupted = interrupted_;
    }
    if (WIFEXITED(status_)) {
        outcome.exitCode = WEXITSTATUS(status_);
    } else if (WIFSIGNALED(status_)) {
        outcome.signal = WTERMSIG(status_);
    }
    if (output_.kept && passedOn_.active()) {
        passedOn_.grown(output_.kept->fd().get());
    }
    outcome.waited = std::chrono::duration_cast<std::chrono::milliseconds>(waits_.total());
    // A log is in its file whole once the child has ended: a short one only now, when the
    // child's descriptors are free again.
    if (traceLog_ || !traceText_.empty()) {
        spillTrace(0);
    }
    Collected collected = collect(
        output_, {outText_, outTaken_, outSeen_, std::move(writes_), traceLog_, keepAtMost_});
    outcome.out = std::move(collected.out);
    outcome.outSize = collected.outSize;
    outcome.writes = std::move(collected.writes);
    outcome.trace = std::move(collected.trace);
    outcome.err = errText_;
    outcome.inputCopyCut = input_.copyCut();
    outcome.leftRunning = leftRunning_;
    outcome.report = reportText_;
    return outcome;
}

Outcome run(std::string const& program, std::string_view input, Options const& options)
{
    Child child(program, options, input);
    child.closeInput();
    return child.finish();
}

} // namespace harness
