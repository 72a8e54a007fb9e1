#include "harness.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace harness {
namespace {

[[noreturn]] void fail(char const* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// Makes sure that descriptors 0 to 2 are open, so that no pipe of the harness lands on one of
// them, and that a child which stops reading cannot kill the harness with SIGPIPE.
void prepareParent()
{
    static bool const prepared = [] {
        for (int fd = 0; fd <= 2; ++fd) {
            if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) == -1) {
                fail("open /dev/null");
            }
        }
        if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
            fail("signal");
        }
        return true;
    }();
    (void)prepared;
}

std::array<int, 2> makePipe()
{
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) == -1) {
        fail("pipe2");
    }
    return ends;
}

void closeFd(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Appends what one read from `fd` brings to `text` and returns it; closes `fd` at the end of the
// stream. On a record socket one read takes one whole record, as the buffer is larger than the
// buffer of C stdio that a program writes from.
std::string_view drain(int& fd, std::string& text)
{
    std::array<char, 65536> buffer{};
    ssize_t const got = read(fd, buffer.data(), buffer.size());
    if (got > 0) {
        text.append(buffer.data(), static_cast<std::size_t>(got));
        return std::string_view(text).substr(text.size() - static_cast<std::size_t>(got));
    }
    if (got == 0 || errno != EINTR) {
        closeFd(fd);
    }
    return {};
}

// The harness's environment with `extra` (NAME=value entries) in place of any entry of the same
// name, in the form that execve takes; the strings live in `storage`.
std::vector<char*> environmentWith(std::vector<std::string> const& extra,
                                   std::vector<std::string>& storage)
{
    storage = extra;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view const existing = *entry;
        std::string_view const name = existing.substr(0, existing.find('=') + 1);
        bool const replaced = std::any_of(extra.begin(), extra.end(), [&](auto const& added) {
            return std::string_view(added).substr(0, name.size()) == name;
        });
        if (!replaced) {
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

// Makes `fd` the descriptor `target` of the calling process, kept open across exec. Safe to
// call between fork and exec.
bool moveTo(int fd, int target)
{
    return fd == target ? fcntl(fd, F_SETFD, 0) != -1 : dup2(fd, target) != -1;
}

// Lets the calling process write files of at most `bytes` bytes, with a write past that failing
// with EFBIG instead of raising SIGXFSZ. Safe to call between fork and exec.
bool limitFileSize(std::size_t bytes)
{
    rlimit const limit{bytes, bytes};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0 && signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
}

} // namespace

Child::Child(std::string const& program, Options const& options)
    : deadline_(std::chrono::steady_clock::now() + timeLimit)
{
    prepareParent();
    if (access(program.c_str(), X_OK) != 0) {
        fail(program.c_str());
    }

    // Everything the child needs is made before fork, which leaves the child only calls that
    // are safe between fork and exec.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto const& arg : options.args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    std::vector<std::string> envStorage;
    std::vector<char*> const envp = environmentWith(options.env, envStorage);

    std::array<int, 2> input{-1, -1};
    int inFd = -1; // what becomes the child's descriptor 0, or -1 for none
    switch (options.source) {
    case Source::Pipe:
        input = makePipe();
        inFd = input[0];
        break;
    case Source::Directory:
        inFd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        break;
    case Source::Closed:
        break;
    case Source::WriteOnly:
        inFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        break;
    }
    if (options.source != Source::Closed && inFd == -1) {
        fail("input source");
    }

    auto const errors = makePipe();
    std::array<int, 2> report{-1, -1};
    if (options.report) {
        report = makePipe();
    }
    std::array<int, 2> output{-1, -1};
    int outFd = -1; // what becomes the child's descriptor 1, or -1 for none
    switch (options.sink) {
    case Sink::Pipe:
        output = makePipe();
        outFd = output[1];
        break;
    case Sink::Records:
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, output.data()) == -1) {
            fail("socketpair");
        }
        outFd = output[1];
        records_ = true;
        break;
    case Sink::DevFull:
        outFd = open("/dev/full", O_WRONLY | O_CLOEXEC);
        break;
    case Sink::Closed:
        break;
    case Sink::ReaderGone:
        output = makePipe();
        closeFd(output[0]);
        outFd = output[1];
        break;
    case Sink::LimitedFile: {
        std::string path = "/tmp/harness-XXXXXX";
        outFd = mkostemp(path.data(), O_CLOEXEC);
        file_ = path;
        break;
    }
    }
    if (options.sink != Sink::Closed && outFd == -1) {
        fail("output sink");
    }

    sigset_t noSignals;
    sigemptyset(&noSignals);

    pid_ = fork();
    if (pid_ == -1) {
        fail("fork");
    }
    if (pid_ == 0) {
        // A step that fails here ends the child with 126, which no program of ours returns. The
        // report pipe moves last, when every other descriptor is in place already.
        bool const ready =
            (inFd == -1 ? close(0) == 0 : dup2(inFd, 0) != -1) &&
            (outFd == -1 ? close(1) == 0 : dup2(outFd, 1) != -1) && dup2(errors[1], 2) != -1 &&
            (!options.report || moveTo(report[1], reportFd)) &&
            signal(SIGPIPE, options.sigpipe == Sigpipe::Ignored ? SIG_IGN : SIG_DFL) != SIG_ERR &&
            (options.sink != Sink::LimitedFile || limitFileSize(options.fileLimit)) &&
            sigprocmask(SIG_SETMASK, &noSignals, nullptr) == 0;
        if (ready) {
            execve(program.c_str(), argv.data(), envp.data());
        }
        _exit(126);
    }

    for (int fd : {inFd, errors[1], report[1], outFd}) {
        if (fd != -1) {
            close(fd);
        }
    }
    in_ = input[1];
    out_ = output[0];
    err_ = errors[0];
    report_ = report[0];
    if (in_ != -1) {
        fcntl(in_, F_SETFL, O_NONBLOCK);
    }
}

Child::~Child()
{
    closeFd(in_);
    closeFd(out_);
    closeFd(err_);
    closeFd(report_);
    // Nothing can be done here about a failure, and a test has its verdict already.
    if (pid_ > 0) {
        (void)kill(pid_, SIGKILL);
        (void)waitpid(pid_, nullptr, 0);
    }
    if (!file_.empty()) {
        (void)std::remove(file_.c_str());
    }
}

void Child::send(std::string_view bytes)
{
    pending_.append(bytes);
}

void Child::closeInput()
{
    closeWhenSent_ = true;
    if (pending_.empty()) {
        closeInputNow();
    }
}

void Child::closeInputNow()
{
    closeFd(in_);
    pending_.clear();
}

// Writes pending input and collects output until `done()` holds; false when the time limit
// passes first.
template <typename Done>
bool Child::pumpUntil(Done done)
{
    while (!done()) {
        std::vector<pollfd> fds;
        if (in_ >= 0 && !pending_.empty()) {
            fds.push_back({in_, POLLOUT, 0});
        }
        for (int fd : {out_, err_, report_}) {
            if (fd >= 0) {
                fds.push_back({fd, POLLIN, 0});
            }
        }
        if (fds.empty()) {
            return true; // nothing more can arrive
        }
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline_ - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        if (poll(fds.data(), fds.size(), static_cast<int>(left.count()) + 1) == -1) {
            if (errno == EINTR) {
                continue;
            }
            fail("poll");
        }
        for (auto const& polled : fds) {
            if (polled.revents == 0) {
                continue;
            }
            if (polled.fd == in_) {
                ssize_t const put = write(in_, pending_.data(), pending_.size());
                if (put > 0) {
                    pending_.erase(0, static_cast<std::size_t>(put));
                } else if (errno != EAGAIN && errno != EINTR) {
                    closeInputNow(); // the child has stopped reading
                }
                if (pending_.empty() && closeWhenSent_) {
                    closeInputNow();
                }
            } else if (polled.fd == out_) {
                std::string_view const piece = drain(out_, out_text_);
                if (records_ && !piece.empty()) {
                    writes_.emplace_back(piece);
                }
            } else if (polled.fd == err_) {
                drain(err_, err_text_);
            } else {
                drain(report_, report_text_);
            }
        }
    }
    return true;
}

std::string Child::readUntil(std::string_view text)
{
    auto const arrived = [&] {
        std::string_view const fresh = std::string_view(out_text_).substr(out_taken_);
        return out_ < 0 ||
               (fresh.size() >= text.size() && fresh.substr(fresh.size() - text.size()) == text);
    };
    pumpUntil(arrived);
    std::string fresh = out_text_.substr(out_taken_);
    out_taken_ = out_text_.size();
    return fresh;
}

Outcome Child::finish()
{
    Outcome outcome;
    bool ended = pumpUntil([&] { return out_ < 0 && err_ < 0 && report_ < 0; });
    int status = 0;
    while (ended && waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline_) {
            ended = false;
        } else {
            usleep(1000);
        }
    }
    if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        outcome.timedOut = true;
    }
    pid_ = -1;
    if (WIFEXITED(status)) {
        outcome.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    outcome.out = file_.empty() ? out_text_.substr(out_taken_) : readFile(file_);
    outcome.writes = writes_;
    outcome.err = err_text_;
    outcome.report = report_text_;
    return outcome;
}

Outcome run(std::string const& program, std::string_view input, Options const& options)
{
    Child child(program, options);
    child.send(input);
    child.closeInput();
    return child.finish();
}

Options allocationProbe(long failAt)
{
    Options options;
    options.report = true;
    options.env = {"ALLOC_PROBE_FD=" + std::to_string(reportFd)};
    if (failAt > 0) {
        options.env.push_back("ALLOC_PROBE_FAIL=" + std::to_string(failAt));
    }
    return options;
}

AllocationCounts allocationCounts(Outcome const& outcome)
{
    AllocationCounts counts;
    if (std::sscanf(outcome.report.c_str(), "allocations %ld most live %ld live at exit %ld",
                    &counts.allocations, &counts.mostLive, &counts.liveAtExit) != 3) {
        ADD_FAILURE() << "no report from the allocation probe: " << visible(outcome.report);
    }
    return counts;
}

std::string readFile(std::string const& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string expectedFile(std::string const& name)
{
    return readFile(std::string(EXPECTED_DIR) + "/" + name);
}

void expectSuccess(Outcome const& outcome, std::string_view transcript)
{
    EXPECT_EQ(visible(transcript), visible(outcome.out));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_FALSE(outcome.timedOut);
}

std::string visible(std::string_view bytes)
{
    std::string shown;
    for (char const c : bytes) {
        auto const byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "$\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\\') {
            shown += "\\\\";
        } else if (byte < 0x20 || byte >= 0x7f) {
            shown += "\\x";
            shown += "0123456789abcdef"[byte / 16];
            shown += "0123456789abcdef"[byte % 16];
        } else {
            shown += c;
        }
    }
    return shown;
}

} // namespace harness
