// explain: runs one of the programs and shows its transcript with a mark at the very byte where
// each write to standard output, each allocation and each release happened. Nothing here knows
// the figures: they are measured from the run, by the harness and the allocation probe.
#include "build.h"
#include "compare.h"
#include "finish_run.h"
#include "harness.h"
#include "marks.h"
#include "page.h"
#include "request.h"
#include "run.h"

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

#include "programs.inc" // the build's list: std::array<Program, N> const programs

std::string usageLine()
{
    std::string line = "usage: explain [options] ";
    for (auto const& program : programs) {
        line += (&program == programs.data() ? "" : "|") + std::string(program.name);
    }
    return line + "\n       explain [options] [--std=c++NN] FILE.cpp [-- ARGS...]"
                  "\n       explain [options] -- PROGRAM [ARGS...]"
                  "\n       explain [options] ./PROGRAM [ARGS...]"
                  "\n       explain [options] [--std=c++NN] --compare A B"
                  "\noptions: [--terminal] [--timeout SECONDS] [--html|--markdown]\n";
}

// What every symbol and word of explain's output means, for --help and for a page.
std::string legend()
{
    return "  | text    the output: $ is a line end, \\t a tab, \\xNN another byte, \\\\ a\n"
           "            backslash; a row that ends in \\ goes on in the next row\n"
           "  @ byte N  what happened once the output had reached byte N; \"live\" counts the\n"
           "            blocks held afterwards, and a line below a mark is its source line\n";
}

void help()
{
    std::cout
        << usageLine()
        << "Runs the program and shows its standard output, with a mark at the byte of each\n"
           "write to standard output, read of standard input, allocation and release, with its\n"
           "cause and the line of the program's source that led to it.\n"
           "  --terminal         run it on a pseudo-terminal, as when it is run by hand (its\n"
           "                     standard input too, where explain's is a terminal)\n"
           "  --timeout SECONDS  how long the program may run, 10 seconds by default\n"
           "  --html             one page, with the source beside the output, to open in a\n"
           "                     browser: for a slide, a handout, or to predict, then reveal\n"
           "  --markdown         the output and a table of the marks, for a course's notes\n"
           "  --compare A B      two runs, aligned as a diff: rows and marks of both once,\n"
           "                     those of A alone after -, those of B alone after +\n"
           "A program that reads gets explain's own standard input.\n"
           "\n"
        << legend();
}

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

bool dimmed()
{
    char const* const noColor = std::getenv("NO_COLOR");
    return isatty(STDOUT_FILENO) != 0 && (noColor == nullptr || *noColor == '\0');
}

// What explain could not see of a run, said once; empty where it saw all.
std::string leftOut(Measured const& measured)
{
    std::vector<std::string> said;
    if (!measured.leftOut.empty()) {
        said.push_back(measured.leftOut);
    }
    // Where explain resolved the stacks that it had, and could not.
    if (!measured.unresolved.empty()) {
        said.push_back("source lines left out: " + measured.unresolved);
    }
    if (!measured.reruns.empty()) {
        std::string ran = "it ran " + std::to_string(measured.reruns.size() + 1) + " times: ";
        for (auto const& why : measured.reruns) {
            ran += (&why == measured.reruns.data() ? "" : "; then ") + why;
        }
        said.push_back(ran);
    }
    if (harness::ProbeReport const& report = measured.report; report.writesElsewhere > 0) {
        auto const count = [](std::size_t n, char const* one, char const* many) {
            return std::to_string(n) + (n == 1 ? one : many);
        };
        said.push_back("it moved its standard output elsewhere, as by dup2 or freopen: " +
                       count(report.bytesElsewhere, " byte", " bytes") + " in " +
                       count(report.writesElsewhere, " write", " writes") +
                       " went there, not shown");
    }
    if (std::size_t const left = measured.run.leftRunning; left > 0) {
        said.push_back("it left " + std::to_string(left) + (left == 1 ? " program" : " programs") +
                       " running when it ended, which explain stopped");
    }
    if (measured.refusedWrites > 0) {
        std::size_t const n = measured.refusedWrites;
        said.push_back(std::to_string(n) + (n == 1 ? " write" : " writes") +
                       " to its standard output failed: " + measured.refusedWhy);
    }
    if (measured.report.ownOperators) {
        said.emplace_back("it has an operator new or delete of its own, which counts its "
                          "allocations: explain leaves them to it");
    }
    if (measured.startedOthers) {
        said.emplace_back("it started another program, which is not explained but for its writes");
    }
    if (measured.endedEarly && !measured.report.ending) {
        said.emplace_back("it ended without exit, as by _exit, quick_exit or exec: nothing was "
                          "flushed at its end");
    }
    std::string joined;
    for (auto const& one : said) {
        joined += (joined.empty() ? "" : "; ") + one;
    }
    return joined;
}

// How the run ended, where it did not end as a program ends: stopped at the time limit, ended by
// a signal, or by a call that flushes nothing; where the probe saw it, at its line, and then the
// bytes that were still in its buffer, never written. None for a run that ended by exit.
std::vector<std::string> endingOf(Measured const& measured, Request const& request)
{
    harness::Outcome const& run = measured.run;
    auto const& ending = measured.report.ending;
    std::string said;
    if (run.timedOut) {
        said = "it did not end within " + secondsText(request.seconds) + ", and explain stopped it";
    } else if (run.signal != 0) {
        said = "it was ended by signal " + std::to_string(run.signal) + " (" +
               strsignal(run.signal) + ")";
    } else if (ending && ending->how < 0) {
        static std::array<char const*, 3> const calls = {"_exit", "_Exit", "quick_exit"};
        said = std::string("it ended by ") +
               calls.at(static_cast<std::size_t>(std::min(-ending->how, 3) - 1)) +
               ", which flushes nothing";
    } else {
        return {};
    }
    bool const seen = ending && !run.timedOut && (ending->how < 0 || ending->how == run.signal);
    if (seen && measured.endedAt && !measured.endedAt->where.empty()) {
        said += ", at " + measured.endedAt->where;
        if (!measured.endedAt->text.empty()) {
            said += ": " + measured.endedAt->text;
        }
    }
    std::vector<std::string> lines = {said};
    if (seen && ending->unwritten > 0) {
        lines.push_back(std::to_string(ending->unwritten) +
                        (ending->unwritten == 1 ? " byte" : " bytes") +
                        " still in its buffer never reached the output");
    }
    return lines;
}

// The totals of a run: bytes, writes, reads where it made any and, where the probe gave them,
// allocations; each counts what explain left out too.
std::string totals(Measured const& measured)
{
    std::ostringstream text;
    std::size_t const writes = measured.writes.size() + measured.report.writesLeftOut;
    std::size_t const reads =
        static_cast<std::size_t>(std::count_if(
            measured.happenings.begin(), measured.happenings.end(),
            [](Happening const& happening) { return happening.kind == Happening::Kind::Read; })) +
        measured.report.readsLeftOut;
    text << measured.run.outSize << " bytes, " << writes << (writes == 1 ? " write" : " writes");
    if (reads > 0) {
        text << ", " << reads << (reads == 1 ? " read" : " reads");
    }
    harness::ProbeReport const& report = measured.report;
    auto const allocations = [&](long count) {
        text << ", " << count << (count == 1 ? " allocation, " : " allocations, ");
    };
    if (report.ownOperators) {
        text << ", allocations its own to count";
    } else if (report.complete) {
        allocations(report.allocations);
        text << report.mostLive << " live at most, " << report.liveAtExit << " live at exit";
        // Objects older than the probe's count at exit, as a global container, go after it.
        if (report.allocatedAfterTotals + report.releasedAfterTotals > 0) {
            text << ", then " << report.releasedAfterTotals << " released";
            if (report.allocatedAfterTotals > 0) {
                text << " and " << report.allocatedAfterTotals << " allocated";
            }
        }
    } else if (report.allocationsSeen > 0 || report.catching != 0) {
        allocations(report.allocationsSeen);
        text << report.mostLiveSeen << " live at most, " << report.lastLive
             << " live when it ended";
    }
    return text.str();
}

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
    return readerGone ? 128 + SIGPIPE : finishRun("explain");
}

// The status that a run gives explain: the program's own, after a line where it was stopped at
// the time limit or ended by a signal; `own` is explain's, for a run that went well.
int statusOf(Measured const& measured, Target const& target, Request const& request, int own)
{
    harness::Outcome const& run = measured.run;
    if (run.timedOut) {
        std::cerr << "explain: " << target.name << " did not end within "
                  << secondsText(request.seconds) << "\n";
        return 1;
    }
    if (run.signal != 0) {
        std::cerr << "explain: " << target.name << " was ended by signal " << run.signal << " ("
                  << strsignal(run.signal) << ")\n";
        return 128 + run.signal;
    }
    return run.exitCode != 0 ? run.exitCode : own;
}

// The output that explain shows of a run: all that it kept, or where the run made more marks
// than explain shows, the output up to the last of those it shows.
std::string shownOf(Measured const& measured)
{
    std::string const& out = measured.run.out;
    if (!measured.report.leftOutByCount || measured.happenings.empty() ||
        measured.happenings.back().at >= out.size()) {
        return out;
    }
    return out.substr(0, measured.happenings.back().at);
}

// What explain says of the output and the marks that it leaves out, or empty.
std::string cutOf(Measured const& measured, Target const& target, std::size_t shown)
{
    harness::Outcome const& run = measured.run;
    if (measured.report.leftOutByCount) {
        return "marks cut at byte " + std::to_string(shown) + " after the first " +
               grouped(marksAtMost) + ": " + target.name + " made " +
               grouped(measured.report.leftOut) + " more, which explain leaves out";
    }
    if (run.outSize > run.out.size()) {
        return "cut at byte " + std::to_string(run.out.size()) + ": " + target.name + " wrote " +
               std::to_string(run.outSize) + " bytes, more than explain shows";
    }
    return "";
}

// The first line of explain's view of a run; a page's has no rows to name.
std::string heading(Request const& request, Target const& target)
{
    if (request.view != Request::View::Text) {
        return target.name + "'s output" + (request.terminal ? " on a terminal" : "") +
               ", with a mark at the byte of each write, read, allocation and release";
    }
    return "explain " + std::string(request.terminal ? "--terminal " : "") + target.name +
           (request.terminal ? ": output on a terminal, @ at each"
                             : ": output in | rows, @ at the byte of each") +
           " write, read, allocation and release";
}

int explain(Request const& request, Interruption const& interruption)
{
    std::optional<Built> built;
    Target const target = targetOf(request, built, interruption.fd());
    Input input;
    Measured const measured = measureTarget(request, target, input, interruption.fd());
    // Output past what explain shows is left out, with the marks there, and said so.
    std::string const shown = shownOf(measured);
    std::string const cut = cutOf(measured, target, shown.size());
    Beyond const beyond{measured.report.writesLeftOut, measured.report.readsLeftOut};

    if (request.view == Request::View::Text) {
        std::cout << heading(request, target) << "\n";
        if (!leftOut(measured).empty()) {
            std::cout << "(" << leftOut(measured) << ")\n";
        }
        show(std::cout, shown, marksOf(measured.happenings, shown, shown.size(), true, beyond),
             dimmed(), {});
        if (!cut.empty()) {
            std::cout << "(" << cut << ")\n";
        }
        for (std::string const& ending : endingOf(measured, request)) {
            std::cout << "(" << ending << ")\n";
        }
        std::cout << totals(measured) << "\n";
    } else {
        Page const page{"explain " + std::string(request.terminal ? "--terminal " : "") +
                            target.name,
                        heading(request, target),
                        leftOut(measured),
                        shown,
                        cut,
                        endingOf(measured, request),
                        marksOf(measured.happenings, shown, shown.size(), true, beyond),
                        totals(measured),
                        legend(),
                        target.source};
        request.view == Request::View::Html ? writeHtml(std::cout, page)
                                            : writeMarkdown(std::cout, page);
    }

    // The program's own failure shows through: its error lines have passed on as they came, and
    // its status is explain's.
    int const own = endOfView();
    return statusOf(measured, target, request, own);
}

int compare(Request const& request, Interruption const& interruption)
{
    std::array<std::optional<Built>, 2> built;
    std::array<Target, 2> targets;
    std::array<std::optional<Measured>, 2> measured;
    Input input; // both runs get the same input
    for (std::size_t k = 0; k < 2; ++k) {
        Request one = request;
        one.program = request.compared.at(k).program;
        one.file = request.compared.at(k).file;
        targets.at(k) = targetOf(one, built.at(k), interruption.fd());
        measured.at(k) = measureTarget(one, targets.at(k), input, interruption.fd());
    }
    Measured const& a = *measured[0];
    Measured const& b = *measured[1];
    ComparedPage page;
    page.title = "explain --compare " + targets[0].name + " " + targets[1].name;
    page.heading = "rows | and marks @ of both, - only in " + targets[0].name + ", + only in " +
                   targets[1].name;
    for (std::size_t k = 0; k < 2; ++k) {
        if (!leftOut(*measured.at(k)).empty()) {
            page.notes.push_back(targets.at(k).name + ": " + leftOut(*measured.at(k)));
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

// Whether an argument names a C++ source file.
bool isSourceFile(std::string_view arg)
{
    std::array<std::string_view, 4> const suffixes = {".cpp", ".cc", ".cxx", ".C"};
    return std::any_of(suffixes.begin(), suffixes.end(), [&](std::string_view suffix) {
        return arg.size() > suffix.size() && arg.substr(arg.size() - suffix.size()) == suffix;
    });
}

// The request on the command line, or why it is none that explain takes, in a line that says
// what to write instead where that can be told.
struct Parsed {
    std::optional<Request> request;
    std::string why;
};

Program const* programNamed(std::string_view name)
{
    for (auto const& program : programs) {
        if (name == program.name) {
            return &program;
        }
    }
    return nullptr;
}

// Whether `word` is a path, not a bare name, to a file that can be run: a program built
// elsewhere.
bool builtElsewhere(std::string_view word)
{
    std::string const path(word);
    std::error_code error;
    return path.find('/') != std::string::npos && std::filesystem::is_regular_file(path, error) &&
           access(path.c_str(), X_OK) == 0;
}

// Why `word`, which names neither a program of this project nor a source file, is no program to
// explain.
std::string notAProgram(std::string_view word)
{
    std::string const name(word);
    std::error_code error;
    if (std::filesystem::is_regular_file(name + ".cpp", error)) {
        return "'" + name + "' is neither a program of this project nor a source file; did you " +
               "mean " + name + ".cpp?";
    }
    std::string ours;
    for (auto const& program : programs) {
        ours += (ours.empty() ? "" : ", ") + std::string(program.name);
    }
    return "'" + name + "' is neither a program of this project (" + ours +
           ") nor a source file (.cpp); a program built elsewhere is named by its path, as ./" +
           name + ", or follows --";
}

Parsed parse(std::vector<std::string_view> const& args)
{
    Request request;
    auto const refused = [](std::string why) { return Parsed{std::nullopt, std::move(why)}; };
    std::vector<std::string> named; // what names a program to explain, in turn
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view const arg = args[i];
        if (arg == "--terminal") {
            request.terminal = true;
        } else if (arg == "--html" || arg == "--markdown") {
            if (request.view != Request::View::Text) {
                return refused("one view at a time: --html or --markdown");
            }
            request.view = arg == "--html" ? Request::View::Html : Request::View::Markdown;
        } else if (arg == "--timeout") {
            if (i + 1 == args.size()) {
                return refused("--timeout takes a number of seconds");
            }
            std::string const value(args[++i]);
            char* end = nullptr;
            request.seconds = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !(request.seconds > 0) || request.seconds > 1e6) {
                return refused("--timeout takes a number of seconds above 0, not '" + value + "'");
            }
        } else if (arg == "--compare") {
            if (!named.empty()) {
                return refused("one program at a time, or --compare A B for two");
            }
            if (i + 3 != args.size()) {
                return refused("--compare takes two, last: each a program of this project or a "
                               "source file");
            }
            for (std::string_view const which : {args[i + 1], args[i + 2]}) {
                Request::Compared one;
                if (isSourceFile(which)) {
                    one.file = which;
                } else if ((one.program = programNamed(which)) == nullptr) {
                    return refused(notAProgram(which));
                }
                request.compared.push_back(one);
            }
            return {request, ""};
        } else if (arg == "--") {
            if (!named.empty()) {
                return refused(named.front() + " takes no arguments");
            }
            if (i + 1 == args.size()) {
                return refused("-- is followed by a program built elsewhere, and its arguments");
            }
            request.built = args[i + 1];
            named.emplace_back(args[i + 1]);
            request.args.assign(args.begin() + static_cast<long>(i + 2), args.end());
            break;
        } else if (arg.rfind("--std=", 0) == 0) {
            request.standard = std::string(arg.substr(2 + 4));
        } else if (isSourceFile(arg) && request.file.empty() && named.empty()) {
            request.file = arg;
            named.emplace_back(arg);
            if (i + 1 < args.size() && args[i + 1] != "--") {
                return refused("a file's arguments follow --: explain " + std::string(arg) +
                               " -- " + std::string(args[i + 1]));
            }
            request.args.assign(args.begin() + static_cast<long>(std::min(i + 2, args.size())),
                                args.end());
            break;
        } else if (arg.rfind('-', 0) == 0) {
            return refused("'" + std::string(arg) + "' is no option of explain's");
        } else if (named.empty() && (request.program = programNamed(arg)) != nullptr) {
            named.emplace_back(arg);
        } else if (named.empty() && builtElsewhere(arg)) {
            // A path to a program is a program built elsewhere, as after --; what follows it,
            // its arguments.
            request.built = arg;
            named.emplace_back(arg);
            request.args.assign(args.begin() + static_cast<long>(i + 1), args.end());
            break;
        } else if (named.empty()) {
            return refused(notAProgram(arg));
        } else {
            return refused("one program at a time, not " + named.front() + " and " +
                           std::string(arg) + "; --compare A B compares two");
        }
    }
    if (named.empty()) {
        return refused("name a program of this project, a source file, or -- and a program "
                       "built elsewhere");
    }
    if (request.standard != "c++17" && request.file.empty()) {
        return refused("--std is for a source file: " + named.front() +
                       (request.program != nullptr ? " is built as C++17" : " is built already"));
    }
    return {request, ""};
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
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
        help();
        return finishRun("explain");
    }
    try {
        Parsed parsed = parse(args);
        std::optional<Request>& request = parsed.request;
        if (!request) {
            std::cerr << "explain: " << parsed.why << "\n" << usageLine();
            return 2;
        }
        request->inputClosed = inputClosed;
        Interruption const interruption;
        int status = 1;
        try {
            status = request->compared.empty() ? explain(*request, interruption)
                                               : compare(*request, interruption);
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
