#include "harness.h"

#include "probe_report.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace harness {

Fd& Fd::operator=(Fd&& other) noexcept
{
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

Fd::~Fd()
{
    reset();
}

int Fd::release()
{
    return std::exchange(fd_, -1);
}

void Fd::reset()
{
    if (fd_ >= 0) {
        (void)close(std::exchange(fd_, -1)); // nothing can be done about a failed close
    }
}

namespace {

[[noreturn]] void fail(std::string const& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

Fd checked(int fd, char const* what)
{
    if (fd == -1) {
        fail(what);
    }
    return Fd(fd);
}

// Makes sure that descriptors 0 to 2 are open, so that no descriptor of the harness lands on one
// of them, and that a child which stops reading cannot kill the harness with SIGPIPE.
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

struct Ends {
    Fd child;              // what becomes the child's descriptor, or none
    Fd parent;             // the harness's end, or none
    std::string path = {}; // the path of a file or a terminal
};

struct Pipe {
    Fd read;
    Fd write;
};

Pipe makePipe()
{
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) == -1) {
        fail("pipe2");
    }
    return {Fd(ends[0]), Fd(ends[1])};
}

Ends openSource(Source source)
{
    switch (source) {
    case Source::Pipe: {
        auto [read, write] = makePipe();
        return {std::move(read), std::move(write)};
    }
    case Source::HeldOpen: {
        auto [read, write] = makePipe();
        if (fcntl(read.get(), F_SETFL, O_NONBLOCK) == -1) {
            fail("fcntl");
        }
        return {std::move(read), std::move(write)};
    }
    case Source::Directory:
        return {checked(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC), "open /"), Fd()};
    case Source::Closed:
        return {};
    case Source::WriteOnly:
        return {checked(open("/dev/null", O_WRONLY | O_CLOEXEC), "open /dev/null"), Fd()};
    }
    return {};
}

// A new pseudo-terminal: the parent gets the master, the child the terminal itself, set raw so
// that the bytes arrive as written.
Ends openTerminal()
{
    Fd master = checked(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC), "posix_openpt");
    std::array<char, 64> path{};
    if (grantpt(master.get()) != 0 || unlockpt(master.get()) != 0 ||
        ptsname_r(master.get(), path.data(), path.size()) != 0) {
        fail("pseudo-terminal");
    }
    Fd terminal = checked(open(path.data(), O_RDWR | O_NOCTTY | O_CLOEXEC), "open terminal");
    termios settings{};
    if (tcgetattr(terminal.get(), &settings) != 0) {
        fail("tcgetattr");
    }
    cfmakeraw(&settings);
    if (tcsetattr(terminal.get(), TCSANOW, &settings) != 0) {
        fail("tcsetattr");
    }
    return {std::move(terminal), std::move(master), path.data()};
}

// A new empty file in the system's folder for temporary files (TMPDIR, if set).
Fd makeTemporaryFile(std::string& path)
{
    path = (std::filesystem::temp_directory_path() / "harness-XXXXXX").string();
    return checked(mkostemp(path.data(), O_CLOEXEC), "mkostemp");
}

Ends openSink(Options const& options)
{
    switch (options.sink) {
    case Sink::Pipe: {
        auto [read, write] = makePipe();
        return {std::move(write), std::move(read)};
    }
    case Sink::Records: {
        std::array<int, 2> ends{};
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends.data()) == -1) {
            fail("socketpair");
        }
        return {Fd(ends[1]), Fd(ends[0])};
    }
    case Sink::File:
    case Sink::LimitedFile: {
        std::string path;
        Fd file = makeTemporaryFile(path);
        return {std::move(file), Fd(), path};
    }
    case Sink::Terminal: {
        Ends ends = openTerminal();
        if (options.failWritesAfter == 0) {
            ends.parent.reset();
        }
        return ends;
    }
    case Sink::DevFull:
        return {checked(open("/dev/full", O_WRONLY | O_CLOEXEC), "open /dev/full"), Fd()};
    case Sink::Closed:
        return {};
    case Sink::ReaderGone: {
        auto [read, write] = makePipe();
        return {std::move(write), Fd()};
    }
    }
    return {};
}

// Appends what one read from `fd` brings to `text` and returns it; closes `fd` at the end of the
// stream. On a record socket one read takes one whole record, as the buffer is larger than the
// buffer of C stdio that a program writes from.
std::string_view drain(Fd& fd, std::string& text)
{
    std::array<char, 65536> buffer{};
    ssize_t const got = read(fd.get(), buffer.data(), buffer.size());
    if (got > 0) {
        text.append(buffer.data(), static_cast<std::size_t>(got));
        return std::string_view(text).substr(text.size() - static_cast<std::size_t>(got));
    }
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        fd.reset(); // a terminal whose other side has closed reads as an error, EIO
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

// Makes `fd` the descriptor `target` of the calling process, kept open across exec, or closes
// `target` when `fd` is -1. Safe to call between fork and exec.
bool moveTo(int fd, int target)
{
    if (fd == -1) {
        return close(target) == 0 || errno == EBADF;
    }
    return fd == target ? fcntl(fd, F_SETFD, 0) != -1 : dup2(fd, target) != -1;
}

// Lets the calling process write files of at most `bytes` bytes, with a write past that failing
// with EFBIG instead of raising SIGXFSZ. Safe to call between fork and exec.
bool limitFileSize(std::size_t bytes)
{
    rlimit const limit{bytes, bytes};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0 && signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
}

// The path of `name` on the PATH, or an empty string.
std::string onPath(std::string const& name)
{
    char const* const path = std::getenv("PATH");
    std::string_view folders = path == nullptr ? "/usr/bin:/bin" : path;
    while (!folders.empty()) {
        std::string_view const folder = folders.substr(0, folders.find(':'));
        std::string candidate = std::string(folder) + "/" + name;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        folders.remove_prefix(std::min(folders.size(), folder.size() + 1));
    }
    return {};
}

// The command that traces the writes to the terminal `terminal` into the file `trace`, and
// makes those after the first `failAfter` fail. strace traces from outside an emulator too
// (qemu-user offers no ptrace to what it runs), and its path filter leaves standard error alone.
std::vector<std::string> tracer(std::string const& terminal, std::string const& trace,
                                long failAfter)
{
    std::string strace = onPath("strace");
    if (strace.empty()) {
        throw std::runtime_error("a terminal's writes are traced with strace, which is not on "
                                 "the PATH (Debian package strace)");
    }
    std::vector<std::string> command = {
        std::move(strace),    "-qq", "-s",    "0", "-o", trace, "-e",
        "trace=write,writev", "-P",  terminal};
    if (failAfter > 0) {
        command.insert(command.end(), {"-e", "inject=write,writev:error=EIO:when=" +
                                                 std::to_string(failAfter + 1) + "+"});
    }
    return command;
}

// The sizes of the writes that went well, from strace's log: lines such as
// `write(1, ""..., 27)   = 27`.
std::vector<std::size_t> tracedWrites(std::string const& log)
{
    std::vector<std::size_t> sizes;
    std::size_t from = 0;
    while (from < log.size()) {
        std::size_t const end = std::min(log.find('\n', from), log.size());
        std::string_view const line = std::string_view(log).substr(from, end - from);
        from = end + 1;
        std::size_t const result = line.rfind(" = ");
        if ((line.rfind("write(1,", 0) == 0 || line.rfind("writev(1,", 0) == 0) &&
            result != std::string_view::npos) {
            std::string_view const value = line.substr(result + 3);
            if (!value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos) {
                sizes.push_back(std::stoul(std::string(value)));
            }
        }
    }
    return sizes;
}

// The command that runs a program: the program itself or, where it is built for another
// machine, the emulator that runs it, followed by the program.
std::vector<std::string> commandFor(std::string const& program)
{
    std::vector<std::string> command;
#ifdef HARNESS_EMULATOR
    std::string_view words = HARNESS_EMULATOR;
    for (auto end = words.find('\037'); end != std::string_view::npos; end = words.find('\037')) {
        command.emplace_back(words.substr(0, end));
        words.remove_prefix(end + 1);
    }
    command.emplace_back(words);
#endif
    command.push_back(program);
    return command;
}

} // namespace

Child::Child(std::string const& program, Options const& options, std::string_view input)
    : records_(options.sink == Sink::Records),
      deadline_(std::chrono::steady_clock::now() + timeLimit)
{
    prepareParent();
    if (access(program.c_str(), X_OK) != 0) {
        fail(program);
    }
    Ends in = openSource(options.source);
    Ends output = openSink(options);
    std::vector<std::string> command = commandFor(program);
    if (options.sink == Sink::File || options.sink == Sink::LimitedFile) {
        file_ = output.path;
    }
    if (options.sink == Sink::Terminal) {
        Fd const log = makeTemporaryFile(trace_);
        std::vector<std::string> traced = tracer(output.path, trace_, options.failWritesAfter);
        command.insert(command.begin(), traced.begin(), traced.end());
    }
    auto [errRead, errWrite] = makePipe();
    Ends report;
    if (options.report) {
        auto [reportRead, reportWrite] = makePipe();
        report = {std::move(reportWrite), std::move(reportRead)};
    }
    if (in.parent) {
        if (fcntl(in.parent.get(), F_SETFL, O_NONBLOCK) == -1) {
            fail("fcntl");
        }
        ssize_t const put = write(in.parent.get(), input.data(), input.size());
        std::size_t const written = put > 0 ? static_cast<std::size_t>(put) : 0;
        if (options.source == Source::HeldOpen && written != input.size()) {
            throw std::length_error("more input than a pipe holds");
        }
        pending_ = input.substr(written);
    }
    start(std::move(command), options, in.child.get(), output.child.get(), report.child.get(),
          errWrite.get());
    (options.source == Source::HeldOpen ? held_ : in_) = std::move(in.parent);
    out_ = std::move(output.parent);
    err_ = std::move(errRead);
    report_ = std::move(report.parent);
}

// Forks and runs `command` with the descriptors given (-1: closed) in place. Everything the
// child needs is made before fork, which leaves it only calls that are safe between fork and
// exec.
void Child::start(std::vector<std::string> command, Options const& options, int inFd, int outFd,
                  int reportWriteFd, int errWriteFd)
{
    command.insert(command.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (auto& word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    std::vector<std::string> env = options.env;
    if (options.sink == Sink::Terminal) {
        env.emplace_back("ASAN_OPTIONS=detect_leaks=0"); // LeakSanitizer cannot run traced
    }
    std::vector<std::string> envStorage;
    std::vector<char*> const envp = environmentWith(env, envStorage);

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
            moveTo(inFd, 0) && moveTo(outFd, 1) && moveTo(errWriteFd, 2) &&
            (reportWriteFd == -1 || moveTo(reportWriteFd, reportFd)) &&
            signal(SIGPIPE, options.sigpipe == Sigpipe::Ignored ? SIG_IGN : SIG_DFL) != SIG_ERR &&
            (options.sink != Sink::LimitedFile || limitFileSize(options.fileLimit)) &&
            sigprocmask(SIG_SETMASK, &noSignals, nullptr) == 0;
        if (ready) {
            execve(argv.front(), argv.data(), envp.data());
        }
        _exit(126);
    }
    exited_ = checked(static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)), "pidfd_open");
}

Child::~Child()
{
    // Nothing can be done here about a failure, and a caller has its outcome already.
    if (pid_ > 0 && !ended_) {
        killChild();
        (void)waitpid(pid_, nullptr, 0);
    }
    for (auto const& path : {file_, trace_}) {
        if (!path.empty()) {
            (void)std::remove(path.c_str());
        }
    }
}

// Kills the child through its pidfd, which names that process and no other, whatever has become
// of its pid.
void Child::killChild()
{
    (void)syscall(SYS_pidfd_send_signal, exited_.get(), SIGKILL, nullptr, 0);
}

void Child::send(std::string_view bytes)
{
    pending_.append(bytes);
}

void Child::closeInput()
{
    closeWhenSent_ = true;
    if (pending_.empty()) {
        in_.reset();
    }
}

void Child::pumpInput()
{
    ssize_t const put = write(in_.get(), pending_.data(), pending_.size());
    if (put > 0) {
        pending_.erase(0, static_cast<std::size_t>(put));
    } else if (errno != EAGAIN && errno != EINTR) {
        in_.reset(); // the child has stopped reading
        pending_.clear();
    }
    if (pending_.empty() && closeWhenSent_) {
        in_.reset();
    }
}

// Writes pending input and collects output until `done()` holds; false when the time limit
// passes first.
template <typename Done>
bool Child::pumpUntil(Done done)
{
    while (!done()) {
        std::vector<pollfd> fds;
        if (in_ && !pending_.empty()) {
            fds.push_back({in_.get(), POLLOUT, 0});
        }
        for (Fd const* fd : {&out_, &err_, &report_}) {
            if (*fd) {
                fds.push_back({fd->get(), POLLIN, 0});
            }
        }
        if (!ended_) {
            fds.push_back({exited_.get(), POLLIN, 0});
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
            if (polled.fd == in_.get()) {
                pumpInput();
            } else if (polled.fd == out_.get()) {
                std::string_view const piece = drain(out_, out_text_);
                if (records_ && !piece.empty()) {
                    writes_.emplace_back(piece);
                }
            } else if (polled.fd == err_.get()) {
                drain(err_, err_text_);
            } else if (polled.fd == report_.get()) {
                drain(report_, report_text_);
            } else if (polled.fd == exited_.get() && waitpid(pid_, &status_, WNOHANG) == pid_) {
                ended_ = true;
            }
        }
    }
    return true;
}

std::string Child::readUntil(std::string_view text)
{
    auto const arrived = [&] {
        std::string_view const fresh = std::string_view(out_text_).substr(out_taken_);
        return !out_ ||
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
    if (!pumpUntil([&] { return ended_ && !out_ && !err_ && !report_; })) {
        killChild();
        (void)waitpid(pid_, &status_, 0);
        outcome.timedOut = true;
    }
    pid_ = -1;
    if (WIFEXITED(status_)) {
        outcome.exitCode = WEXITSTATUS(status_);
    } else if (WIFSIGNALED(status_)) {
        outcome.signal = WTERMSIG(status_);
    }
    outcome.out = file_.empty() ? out_text_.substr(out_taken_) : readFile(file_);
    outcome.writes = writes_;
    std::size_t from = 0;
    for (std::size_t const size :
         trace_.empty() ? std::vector<std::size_t>{} : tracedWrites(readFile(trace_))) {
        outcome.writes.push_back(out_text_.substr(std::min(from, out_text_.size()), size));
        from += size;
    }
    outcome.err = err_text_;
    outcome.report = report_text_;
    return outcome;
}

Outcome run(std::string const& program, std::string_view input, Options const& options)
{
    Child child(program, options, input);
    child.closeInput();
    return child.finish();
}

namespace {

// The environment variables that ask a build for its report: the one that names the report's
// descriptor, and the one that says where the build is to fail.
struct Variables {
    char const* fd;
    char const* fail;
};

// The options that give the child the report pipe and, when `failAt` is above 0, say where to
// fail.
Options reporting(Variables variables, long failAt)
{
    Options options;
    options.report = true;
    options.env = {std::string(variables.fd) + "=" + std::to_string(reportFd)};
    if (failAt > 0) {
        options.env.push_back(std::string(variables.fail) + "=" + std::to_string(failAt));
    }
    return options;
}

} // namespace

Options allocationProbe(long failAt)
{
    return reporting({probe::fdVariable, probe::failVariable}, failAt);
}

ProbeReport probeReport(Outcome const& outcome)
{
    ProbeReport report;
    std::size_t from = 0;
    while (from < outcome.report.size()) {
        std::size_t const end = outcome.report.find('\n', from);
        if (end == std::string::npos) {
            break;
        }
        std::string const line = outcome.report.substr(from, end + 1 - from);
        from = end + 1;
        ProbeEvent event;
        char kind = 0;
        if (std::sscanf(line.c_str(), probe::eventFormat, &kind, &event.size, &event.live,
                        &event.written, &event.reached) == 5 &&
            (kind == '+' || kind == '-')) {
            event.allocated = kind == '+';
            report.events.push_back(event);
        } else if (std::sscanf(line.c_str(), probe::totalsFormat, &report.allocations,
                               &report.mostLive, &report.liveAtExit) == 3 &&
                   from == outcome.report.size()) {
            return report;
        } else {
            break;
        }
    }
    throw std::runtime_error("no complete report from the allocation probe: " +
                             visible(outcome.report));
}

Options mallocFailing(long from)
{
    return reporting({failer::fdVariable, failer::fromVariable}, from);
}

MallocCalls mallocCalls(Outcome const& outcome)
{
    MallocCalls calls;
    if (std::sscanf(outcome.report.c_str(), failer::callsFormat, &calls.all, &calls.beforeStart) !=
        2) {
        throw std::runtime_error("no report from the malloc failer: " + visible(outcome.report));
    }
    return calls;
}

std::string readFile(std::string const& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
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
