#include "wiring.h"

#include "strace_log.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace harness {

namespace {

// A new pseudo-terminal: its master, and the terminal itself with its path. For output it is
// raw, so that the bytes arrive as written; for input it keeps its lines and Ctrl-D, as typed,
// but echoes nothing, since nobody reads an echo.
struct Terminal {
    Fd master;
    Fd terminal;
    std::string path;
};

Terminal openTerminal(bool raw)
{
    Fd master = owned(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC), "posix_openpt");
    std::array<char, 64> path{};
    if (grantpt(master.get()) != 0 || unlockpt(master.get()) != 0 ||
        ptsname_r(master.get(), path.data(), path.size()) != 0) {
        failWithErrno("pseudo-terminal");
    }
    Fd terminal = owned(open(path.data(), O_RDWR | O_NOCTTY | O_CLOEXEC), "open terminal");
    termios settings{};
    if (tcgetattr(terminal.get(), &settings) != 0) {
        failWithErrno("tcgetattr");
    }
    if (raw) {
        cfmakeraw(&settings);
    } else {
        settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    }
    if (tcsetattr(terminal.get(), TCSANOW, &settings) != 0) {
        failWithErrno("tcsetattr");
    }
    return {std::move(master), std::move(terminal), path.data()};
}

} // namespace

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

namespace {

// The command that runs a program under strace (strace_log.h says with which options).
std::vector<std::string> tracer(std::string const& terminal, Options const& options)
{
    std::string strace = onPath("strace");
    if (strace.empty()) {
        throw std::runtime_error(terminal.empty() ? "strace, which traces the program, is not on "
                                                    "the PATH (Debian package strace)"
                                                  : "a terminal's writes are traced with strace, "
                                                    "which is not on the PATH (Debian package "
                                                    "strace)");
    }
    std::vector<std::string> command = straceArguments(terminal, options);
    command.insert(command.begin(), std::move(strace));
    return command;
}

Fd openOrThrow(char const* path, int flags)
{
    return owned(open(path, flags | O_CLOEXEC), path);
}

} // namespace

InputWiring wireInput(Options const& options)
{
    InputWiring wiring;
    switch (options.source) {
    case Source::Pipe: {
        auto [read, write] = makePipe();
        wiring.child = std::move(read);
        wiring.parent = std::move(write);
        break;
    }
    case Source::HeldOpen: {
        auto [read, write] = makePipe();
        if (fcntl(read.get(), F_SETFL, O_NONBLOCK) == -1) {
            failWithErrno("fcntl");
        }
        wiring.child = std::move(read);
        wiring.parent = std::move(write);
        wiring.heldOpen = true;
        wiring.allBeforeStart = true;
        break;
    }
    case Source::Waiting: {
        auto [read, write] = makePipe();
        wiring.child = std::move(read);
        wiring.parent = std::move(write);
        wiring.heldOpen = true;
        break;
    }
    case Source::Terminal: {
        Terminal terminal = openTerminal(false);
        wiring.child = std::move(terminal.terminal);
        wiring.parent = std::move(terminal.master);
        wiring.heldOpen = true; // a terminal whose master has gone reads as an error, not an end
        wiring.endOfInput = "\x04";
        break;
    }
    case Source::Directory:
        wiring.child = owned(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC), "open /");
        break;
    case Source::Closed:
        break;
    case Source::WriteOnly:
        wiring.child = openOrThrow("/dev/null", O_WRONLY);
        break;
    case Source::Given:
        // A duplicate shares the open file, and with it the offset that the child leaves.
        wiring.child =
            owned(fcntl(options.inputFrom, F_DUPFD_CLOEXEC, 0), "cannot give standard input");
        break;
    }
    return wiring;
}

OutputWiring wireOutput(Options const& options)
{
    OutputWiring wiring;
    switch (options.sink) {
    case Sink::Pipe: {
        auto [read, write] = makePipe();
        if (options.outputBatched) {
            constexpr int held = 1 << 20;
            (void)fcntl(write.get(), F_SETPIPE_SZ, held); // as large as the system lets it be
            wiring.batched = true;
        }
        wiring.child = std::move(write);
        wiring.parent = std::move(read);
        break;
    }
    case Sink::Records: {
        auto [read, write] = makeSocketPipe(SOCK_SEQPACKET);
        // A record is at most the sending end's buffer: as large as the system lets it be.
        int const most = std::numeric_limits<int>::max() / 2;
        setsockopt(write.get(), SOL_SOCKET, SO_SNDBUF, &most, sizeof most);
        wiring.child = std::move(write);
        wiring.parent = std::move(read);
        wiring.eachReadIsAWrite = true;
        break;
    }
    case Sink::LimitedFile:
    case Sink::File: {
        // In memory, not in TMPDIR: a full disk there must not fail the program's writes.
        MemoryFile& file = wiring.kept.emplace("output");
        wiring.child = owned(fcntl(file.fd().get(), F_DUPFD_CLOEXEC, 3), "fcntl");
        // A limit of the harness's own fails a write with EFBIG; under one that the program
        // was given, it gets the signal that it gets from the limit by hand.
        if (options.sink == Sink::LimitedFile) {
            wiring.fileLimit = options.fileLimit;
            wiring.ignoreSigxfsz = true;
        }
        break;
    }
    case Sink::Terminal: {
        Terminal terminal = openTerminal(true);
        if (!options.terminalWhole) {
            wiring.prefix = tracer(terminal.path, options);
            wiring.cutByTrace = true;
        }
        wiring.child = std::move(terminal.terminal);
        if (options.failWritesAfter != 0) {
            wiring.parent = std::move(terminal.master);
        }
        break;
    }
    case Sink::DevFull:
        wiring.child = openOrThrow("/dev/full", O_WRONLY);
        break;
    case Sink::Closed:
        break;
    case Sink::ReaderGone: {
        auto [read, write] = makePipe();
        wiring.child = std::move(write);
        break;
    }
    }
    if (options.trace != Trace::None && wiring.prefix.empty()) {
        wiring.prefix = tracer("", options);
    }
    if (!wiring.prefix.empty()) {
        auto [read, write] = makePipe();
        wiring.traceParent = std::move(read);
        // Above the descriptors that the child's ends move to, so that none takes its place.
        wiring.traceChild = atOrAbove(std::move(write), traceFd + 1);
        // LeakSanitizer cannot run traced: it is turned off, added to the user's own options,
        // unless the user said whether it runs.
        char const* const asan = std::getenv("ASAN_OPTIONS");
        std::string const own = asan == nullptr ? "" : asan;
        if (own.find("detect_leaks=") == std::string::npos) {
            wiring.env = {"ASAN_OPTIONS=" + own + (own.empty() ? "" : ":") + "detect_leaks=0"};
        }
    }
    return wiring;
}

Collected collect(OutputWiring const& wiring, Gathered gathered)
{
    std::string const& collected = gathered.collected;
    Collected result;
    if (wiring.kept) {
        result.out = wiring.kept->read(gathered.keepAtMost);
        result.outSize = wiring.kept->size();
    } else {
        result.out = collected.substr(gathered.taken);
        result.outSize = gathered.seen - gathered.taken;
    }
    result.writes = std::move(gathered.records);
    result.trace = std::move(gathered.trace);
    if (wiring.cutByTrace && result.trace) {
        std::size_t from = 0;
        std::ifstream log(result.trace->path(), std::ios::binary);
        for (std::size_t const size : tracedWriteSizes(log)) {
            result.writes.push_back(collected.substr(std::min(from, collected.size()), size));
            from += size;
        }
    }
    return result;
}

} // namespace harness
