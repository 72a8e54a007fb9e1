// explain: runs one of the programs and shows its transcript with a mark at the very byte where
// each write to standard output, each allocation and each release happened. Nothing here knows
// the figures: they are measured from the run, by the harness and the allocation probe.
#include "command_line.h"
#include "explained.h"
#include "harness.h"
#include "html_view.h"
#include "job.h"
#include "json_view.h"
#include "markdown_view.h"
#include "output.h"
#include "request.h"
#include "text_view.h"
#include "view.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <new>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// SIGINT, SIGTERM and SIGHUP, while explain runs: each is noted on a pipe that the harness
// watches, so that a run in progress stops, its child killed and its files removed, and then
// explain ends by the same signal. A signal that explain was started ignoring stays ignored.
class Interruption {
  public:
    Interruption() : pipe_(harness::makePipe())
    {
        if (fcntl(pipe_.write.get(), F_SETFL, O_NONBLOCK) == -1 ||
            fcntl(pipe_.read.get(), F_SETFL, O_NONBLOCK) == -1) {
            harness::failWithErrno("fcntl");
        }
        noteFd = pipe_.write.get();
        for (int const signal : signals) {
            struct sigaction old {};
            if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
                struct sigaction action {};
                action.sa_handler = note;
                action.sa_flags = SA_RESTART; // a call that the note interrupts goes on
                if (sigemptyset(&action.sa_mask) != 0 || sigaction(signal, &action, nullptr) != 0) {
                    harness::failWithErrno("sigaction");
                }
            }
        }
    }
    Interruption(Interruption const&) = delete;
    Interruption& operator=(Interruption const&) = delete;
    ~Interruption()
    {
        noteFd = -1; // a signal from here on finds nowhere to be noted, and is let be
    }

    int fd() const
    {
        return pipe_.read.get();
    }
    // Ends explain by the signal that came, if one did.
    void endIfCaught() const
    {
        unsigned char caught = 0;
        if (read(pipe_.read.get(), &caught, 1) == 1 && std::signal(caught, SIG_DFL) != SIG_ERR) {
            (void)std::raise(caught); // it ends explain, and nothing is left to do if it does not
        }
    }

  private:
    static constexpr std::array<int, 3> signals = {SIGINT, SIGTERM, SIGHUP};
    static inline int noteFd = -1;

    static void note(int signal)
    {
        int const saved = errno;
        auto const byte = static_cast<unsigned char>(signal);
        ssize_t const noted = write(noteFd, &byte, 1);
        (void)noted; // a pipe that is full holds enough signals already
        errno = saved;
    }

    harness::Pipe pipe_;
};

// Whether the reader of explain's output has gone, as `head` goes in `explain NAME | head`: explain
// then ends as by SIGPIPE, as a filter does, once its files are gone; unless it was started with
// SIGPIPE ignored, when it says so as it says any other failure to write.
bool sigpipeIgnored = false;
bool readerGone = false;

// explain's own end of a view: its output flushed, and a failure to write said, as every
// program here says it, but for a reader that has gone.
int endOfView()
{
    pollfd output{STDOUT_FILENO, POLLOUT, 0};
    readerGone = !sigpipeIgnored && poll(&output, 1, 0) == 1 && (output.revents & POLLERR) != 0;
    return readerGone ? 128 + SIGPIPE : finishOutput();
}

// The status that a run gives explain: the program's own, after a line where it was stopped at
// the time limit or ended by a signal; `own` is explain's, for a run that went well.
int statusOf(Failed const& failed, int own)
{
    if (!failed.said.empty()) {
        std::cerr << "explain: " << failed.said << "\n";
    }
    return failed.status != 0 ? failed.status : own;
}

template <typename Model>
void write(Request::View view, Model const& model)
{
    switch (view) {
    case Request::View::Text:
        writeText(std::cout, model, dimmed());
        break;
    case Request::View::Html:
        writeHtml(std::cout, model);
        break;
    case Request::View::Markdown:
        writeMarkdown(std::cout, model);
        break;
    case Request::View::Json:
        writeJson(std::cout, model);
        break;
    }
}

int showRun(Request const& request, Interruption const& interruption)
{
    Explaining const explaining = explainRun(request, interruption.fd());
    write(request.view, explaining.run);
    // The program's own failure shows through: its error lines have passed on as they came, and
    // its status is explain's.
    int const own = endOfView();
    return statusOf(explaining.failed, own);
}

int showComparison(Request const& request, Interruption const& interruption)
{
    Comparing const comparing = compareRuns(request, interruption.fd());
    write(request.view, comparing.runs);
    int const own = endOfView();
    int const one = statusOf(comparing.failed[0], own);
    int const other = statusOf(comparing.failed[1], own);
    return one != 0 ? one : other;
}

} // namespace

int main(int argc, char* argv[])
{
    // Started with its standard input closed, explain runs the program so too; the descriptor
    // is held meanwhile, so that none of explain's own files takes its place.
    bool const inputClosed = fcntl(STDIN_FILENO, F_GETFD) == -1;
    if (inputClosed && open("/dev/null", O_RDONLY) != STDIN_FILENO) {
        std::cerr << "explain: cannot hold its closed standard input: " << std::strerror(errno)
                  << "\n";
        return 1;
    }
    // Memory that runs out throws, so that explain's temporary files go as it unwinds.
    std::set_new_handler(nullptr);
    // A reader that goes away fails explain's writes, and it ends as by SIGPIPE once its files
    // are gone; the programs that it runs start with SIGPIPE at its default.
    struct sigaction started {};
    sigpipeIgnored = sigaction(SIGPIPE, nullptr, &started) == 0 && started.sa_handler == SIG_IGN;
    if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
        std::cerr << "explain: cannot ignore SIGPIPE: " << std::strerror(errno) << "\n";
        return 1;
    }
    // A failed write of explain's own is said with its reason, however much it wrote after it.
    keepWriteErrors();
    // Ctrl-Z stops the program that explain runs with explain, and fg continues both.
    stopAsAJob();
    // Standard error is not tied to standard output, so that what explain says there never
    // flushes its output first and loses the reason of a write error that flush met.
    std::cerr.tie(nullptr);
    // The runs are waited for, which a SIGCHLD ignored by whoever started explain would prevent.
    if (std::signal(SIGCHLD, SIG_DFL) == SIG_ERR) {
        std::cerr << "explain: cannot wait for the programs it runs: " << std::strerror(errno)
                  << "\n";
        return 1;
    }
    std::vector<std::string_view> const args(argv + 1, argv + argc);
    try {
        Parsed parsed = parse(args);
        if (parsed.help) {
            help();
            return finishOutput();
        }
        std::optional<Request>& request = parsed.request;
        if (!request) {
            std::cerr << "explain: " << parsed.why << "\n" << usageLine();
            return 2;
        }
        request->inputClosed = inputClosed;
        Interruption const interruption;
        int status = 1;
        try {
            status = request->compared.empty() ? showRun(*request, interruption)
                                               : showComparison(*request, interruption);
        } catch (harness::Cancelled const&) {
        }
        interruption.endIfCaught();
        if (readerGone && std::signal(SIGPIPE, SIG_DFL) != SIG_ERR) {
            (void)std::raise(SIGPIPE);
        }
        return status;
    } catch (std::bad_alloc const&) {
        std::cerr << "explain: memory exhausted\n";
        return 1;
    } catch (std::exception const& e) {
        std::cerr << "explain: " << e.what() << "\n";
        return 1;
    }
}
