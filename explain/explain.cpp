// explain: runs one of the programs and shows its transcript with a mark at the very byte where
// each write to standard output, each allocation and each release happened. Nothing here knows
// the figures: they are measured from the run, by the harness and the allocation probe.
#include "build.h"
#include "command_line.h"
#include "compare.h"
#include "harness.h"
#include "marks.h"
#include "output.h"
#include "page.h"
#include "request.h"
#include "run.h"
#include "steps.h"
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
int statusOf(Measured const& measured, Target const& target, Request const& request, int own)
{
    harness::Outcome const& run = measured.run;
    if (run.interrupted) {
        return 1; // explain then ends by the signal that interrupted it
    }
    if (run.timedOut) {
        std::cerr << "explain: " << target.name << " did not end within "
                  << secondsText(request.seconds) << slowedBy(measured) << "\n";
        return 1;
    }
    if (run.signal != 0) {
        std::cerr << "explain: " << target.name << " was ended by signal " << run.signal << " ("
                  << strsignal(run.signal) << ")\n";
        return 128 + run.signal;
    }
    return run.exitCode != 0 ? run.exitCode : own;
}

// The steps of the run, from a run of its own under the debugger, which the heading says.
Stepped stepsFor(Request const& request, Target const& target, Input const& input,
                 Measured& measured, int cancel)
{
    Stepped stepped;
    if (target.stepped.empty()) {
        stepped.unseen = "steps left out: explain has no build of it to step";
    } else if (input.cut) {
        stepped.unseen = "steps left out: the input was more than explain keeps to run it again";
    } else if (measured.run.outSize != measured.run.out.size() || measured.run.interrupted) {
        stepped.unseen = "steps left out: its run did not end within what explain shows";
    } else if (SteppedInput const given =
                   input.given ? steppedInputOf(*input.given) : SteppedInput{};
               !given.unseen.empty()) {
        stepped.unseen = given.unseen;
    } else {
        Stepping const stepping{request.stepsAtMost, request.view == Request::View::Html,
                                request.seconds, cancel};
        std::string const path = input.given  ? given.path
                                 : input.copy ? input.copy->path()
                                              : std::string();
        stepped = stepsOf(target, target.stepped, path, measured.run.out, stepping);
    }
    if (stepped.ran) {
        measured.reruns.emplace_back("once more under gdb for its steps");
    }
    return stepped;
}

// What a view says of its steps: why there are none, or where they were cut, and what they
// could not show.
std::vector<std::string> notesOf(Stepped const& stepped)
{
    std::vector<std::string> notes = stepped.notes;
    if (!stepped.unseen.empty()) {
        notes.insert(notes.begin(), stepped.unseen);
    }
    return notes;
}

// What a view says it left out: the source lines, and the steps with what they could not show;
// the lines and the steps left out for one reason, as a program without debug information, are
// said once.
struct LeftOut {
    std::string unseen;
    std::vector<std::string> steps;
};

LeftOut leftOutOf(Measured const& measured, Stepped const& stepped)
{
    LeftOut left{unseenOf(measured), notesOf(stepped)};
    std::string const lines = "source lines left out: ";
    std::string const steps = "steps left out: ";
    if (!left.steps.empty() && left.unseen.rfind(lines, 0) == 0 &&
        left.steps.front().rfind(steps, 0) == 0 &&
        left.unseen.compare(lines.size(), std::string::npos, left.steps.front(), steps.size()) ==
            0) {
        left.unseen = "source lines and steps left out: " + left.unseen.substr(lines.size());
        left.steps.erase(left.steps.begin());
    }
    return left;
}

int showRun(Request const& request, Interruption const& interruption)
{
    std::optional<Built> built;
    std::optional<Built> stepsBuilt;
    Target const target = targetOf(request, built, stepsBuilt, interruption.fd());
    Input input;
    Measured measured = measureTarget(request, target, input, interruption.fd());
    Stepped stepped;
    if (request.steps) {
        stepped = stepsFor(request, target, input, measured, interruption.fd());
    }
    // Output past what explain shows is left out, with the marks there, and said so.
    std::string const shown = shownOf(measured);
    std::string const cut = cutOf(measured, target, shown.size());
    Beyond const beyond{measured.report.writesLeftOut, measured.report.readsLeftOut};

    LeftOut const left = leftOutOf(measured, stepped);
    std::vector<std::size_t> const splitAt = eventsAtSteps(stepped.steps);
    if (request.view == Request::View::Text) {
        std::cout << heading(request, target) << "\n";
        if (!left.unseen.empty()) {
            std::cout << "(" << left.unseen << ")\n";
        }
        for (std::string const& note : left.steps) {
            std::cout << "(" << note << ")\n";
        }
        show(std::cout, shown,
             withSteps(marksOf(measured.happenings, shown, shown.size(), true, beyond, splitAt),
                       foldedSteps(std::move(stepped.steps))),
             dimmed(), {}, measured.run.timedOut);
        if (!cut.empty()) {
            std::cout << "(" << cut << ")\n";
        }
        for (std::string const& ending : endingOf(measured, request)) {
            std::cout << "(" << ending << ")\n";
        }
        std::cout << totals(measured) << "\n";
    } else {
        Page page{"explain " + std::string(request.terminal ? "--terminal " : "") + target.name,
                  heading(request, target),
                  left.unseen,
                  shown,
                  cut,
                  endingOf(measured, request),
                  marksOf(measured.happenings, shown, shown.size(), true, beyond, splitAt),
                  totals(measured),
                  legend(),
                  target.source};
        page.stepsLeftOut = left.steps;
        // A page steps through every step; notes list a loop's first passes, as the text does.
        page.steps = request.view == Request::View::Html ? std::move(stepped.steps)
                                                         : foldedSteps(std::move(stepped.steps));
        page.stepsBefore = stepsBefore(page.marks, page.steps);
        request.view == Request::View::Html ? writeHtml(std::cout, page)
                                            : writeMarkdown(std::cout, page);
    }

    // The program's own failure shows through: its error lines have passed on as they came, and
    // its status is explain's.
    int const own = endOfView();
    return statusOf(measured, target, request, own);
}

int showComparison(Request const& request, Interruption const& interruption)
{
    std::array<std::optional<Built>, 2> built;
    std::array<Target, 2> targets;
    std::array<std::optional<Measured>, 2> measured;
    Input input; // both runs get the same input
    for (std::size_t k = 0; k < 2; ++k) {
        Request one = request;
        one.program = request.compared.at(k).program;
        one.file = request.compared.at(k).file;
        std::optional<Built> noSteps;
        targets.at(k) = targetOf(one, built.at(k), noSteps, interruption.fd());
        measured.at(k) = measureTarget(one, targets.at(k), input, interruption.fd());
    }
    Measured const& a = *measured[0];
    Measured const& b = *measured[1];
    ComparedPage page;
    page.title = "explain --compare " + targets[0].name + " " + targets[1].name;
    page.heading = "rows | and marks @ of both, - only in " + targets[0].name + ", + only in " +
                   targets[1].name;
    for (std::size_t k = 0; k < 2; ++k) {
        if (!unseenOf(*measured.at(k)).empty()) {
            page.notes.push_back(targets.at(k).name + ": " + unseenOf(*measured.at(k)));
        }
    }
    bool const text = request.view == Request::View::Text;
    std::stringstream compared;
    showCompared(compared, a.run.out, marksOf(a.happenings, a.run.out, a.run.out.size(), false),
                 b.run.out, marksOf(b.happenings, b.run.out, b.run.out.size(), false),
                 text && dimmed());
    for (std::string line; std::getline(compared, line);) {
        page.lines.push_back(line);
    }
    for (std::size_t k = 0; k < 2; ++k) {
        for (std::string const& ending : endingOf(*measured.at(k), request)) {
            page.lines.push_back((k == 0 ? "- (" : "+ (") + ending + ")");
        }
    }
    std::string const first = totals(a);
    std::string const second = totals(b);
    page.totals = first == second
                      ? std::vector<std::string>{"both: " + first}
                      : std::vector<std::string>{"- " + targets[0].name + ": " + first,
                                                 "+ " + targets[1].name + ": " + second};
    if (text) {
        std::cout << page.title << ": " << page.heading << "\n";
        for (std::string const& note : page.notes) {
            std::cout << "(" << note << ")\n";
        }
        for (std::string const& line : page.lines) {
            std::cout << line << "\n";
        }
        for (std::string const& line : page.totals) {
            std::cout << line << "\n";
        }
    } else if (request.view == Request::View::Html) {
        writeHtml(std::cout, page);
    } else {
        writeMarkdown(std::cout, page);
    }
    int const own = endOfView();
    int const one = statusOf(a, targets[0], request, own);
    int const other = statusOf(b, targets[1], request, own);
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
