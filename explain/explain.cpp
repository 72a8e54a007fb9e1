// explain: runs one of the programs and shows its transcript with a mark at the very byte where
// each write to standard output, each allocation and each release happened. Nothing here knows
// the figures: they are measured from the run, by the harness and the allocation probe.
#include "finish_run.h"
#include "harness.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

struct Program {
    char const* name;
    char const* reads; // what it waits for on standard input, or nullptr when it reads nothing
};

constexpr std::array<Program, 4> programs = {{
    {"keyorder", nullptr},
    {"maxthree", "nine values: three integers, doubles and characters"},
    {"scopetour", nullptr},
    {"squarecall", nullptr},
}};

constexpr std::size_t width = 100; // no line of explain's output is longer

int usage()
{
    std::cerr << "usage: explain [--terminal] ";
    for (auto const& program : programs) {
        std::cerr << (&program == programs.data() ? "" : "|") << program.name;
    }
    std::cerr << "\n";
    return 2;
}

// How the output is laid out: text rows start with "| ", marks with "@ ", and on a terminal the
// marks are dimmed unless NO_COLOR says otherwise.
struct Style {
    bool dim = false;

    void mark(std::string const& text) const
    {
        std::cout << (dim ? "\033[2m" : "") << "  @ " << text << (dim ? "\033[0m" : "") << "\n";
    }
};

// Writes `bytes` of the transcript as text rows. A line end shows as $, so trailing blanks show,
// and a row that stops before its line ends (at a mark, or at the width) ends in a backslash.
void text(std::string_view bytes)
{
    std::string row;
    auto const flush = [&](char const* end) {
        std::cout << "  | " << row << end << "\n";
        row.clear();
    };
    for (char const c : bytes) {
        if (c == '\n') {
            flush("$");
            continue;
        }
        std::string const shown = harness::visible(std::string_view(&c, 1));
        if (4 + row.size() + shown.size() + 1 > width) {
            flush("\\");
        }
        row += shown;
    }
    if (!row.empty()) {
        flush("\\");
    }
}

struct Mark {
    std::size_t at; // the byte of the transcript where it happened
    std::string text;
};

std::string allocationMark(harness::ProbeEvent const& event, long count)
{
    return std::to_string(count) + (event.allocated ? " allocated, " : " released, ") +
           std::to_string(event.size) + (count == 1 ? " bytes: " : " bytes each: ") +
           std::to_string(event.live) + " live";
}

// The marks in the order in which things happened. A write came before an event exactly when
// it had reached standard output by then; events of one kind and size with nothing between
// them at the same byte fold into one mark.
std::vector<Mark> marks(std::vector<std::string> const& writes,
                        std::vector<harness::ProbeEvent> const& events)
{
    std::vector<Mark> marks;
    std::size_t end = 0;
    std::size_t next = 0;
    auto const writeMark = [&] {
        std::size_t const size = writes[next].size();
        end += size;
        ++next;
        marks.push_back({end, "write " + std::to_string(next) + " of " +
                                  std::to_string(writes.size()) + ", " + std::to_string(size) +
                                  (size == 1 ? " byte" : " bytes")});
    };
    for (std::size_t i = 0; i < events.size();) {
        auto const& first = events[i];
        long count = 0;
        for (; i < events.size() && events[i].allocated == first.allocated &&
               events[i].size == first.size && events[i].written == first.written &&
               events[i].reached == first.reached;
             ++i) {
            ++count;
        }
        while (next < writes.size() && first.reached >= 0 &&
               end + writes[next].size() <= static_cast<std::size_t>(first.reached)) {
            writeMark();
        }
        marks.push_back({static_cast<std::size_t>(std::max(first.written, 0L)),
                         allocationMark(events[i - 1], count)});
    }
    while (next < writes.size()) {
        writeMark();
    }
    return marks;
}

// The transcript with its marks; the last write's mark is at its very end.
void show(std::string const& transcript, std::vector<Mark> const& marks, Style const& style)
{
    std::size_t at = 0;
    for (auto const& mark : marks) {
        if (mark.at > at) {
            text(std::string_view(transcript).substr(at, mark.at - at));
            at = mark.at;
        }
        style.mark("byte " + std::to_string(mark.at) + ": " + mark.text);
    }
}

// Where the probed build of `name` lives: beside explain, by the same path as when installed.
std::filesystem::path probedBuild(char const* name)
{
    std::filesystem::path const self = std::filesystem::read_symlink("/proc/self/exe");
    return (self.parent_path() / PROBED_FROM_BIN / (std::string(name) + "_probed"))
        .lexically_normal();
}

// The status explain ends with: the program's own, so that a failure shows through.
int statusOf(harness::Outcome const& outcome, char const* name)
{
    std::cerr << outcome.err;
    if (outcome.timedOut) {
        std::cerr << "explain: " << name << " did not end within " << harness::timeLimit.count()
                  << " seconds\n";
        return 1;
    }
    if (outcome.signal != 0) {
        std::cerr << "explain: " << name << " was ended by signal " << outcome.signal << " ("
                  << strsignal(outcome.signal) << ")\n";
        return 128 + outcome.signal;
    }
    return outcome.exitCode;
}

int explain(Program const& program, bool terminal)
{
    std::filesystem::path const probed = probedBuild(program.name);
    if (access(probed.c_str(), X_OK) != 0) {
        std::cerr << "explain: no probed build of " << program.name << " at " << probed.string()
                  << " (build it with: cmake --workflow --preset explain)\n";
        return 1;
    }
    std::string input;
    if (program.reads != nullptr) {
        if (isatty(STDIN_FILENO) != 0) {
            std::cerr << "explain: " << program.name << " reads " << program.reads
                      << "; then press Ctrl-D\n";
        }
        input.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        if (std::ferror(stdin) != 0) {
            std::cerr << "explain: cannot read standard input: " << std::strerror(errno) << "\n";
            return 1;
        }
    }

    Style style;
    char const* const noColor = std::getenv("NO_COLOR");
    style.dim = isatty(STDOUT_FILENO) != 0 && (noColor == nullptr || *noColor == '\0');

    harness::Options options = harness::allocationProbe();
    options.sink = terminal ? harness::Sink::Terminal : harness::Sink::File;
    harness::Outcome const run = harness::run(probed.string(), input, options);
    harness::ProbeReport report;
    try {
        report = harness::probeReport(run);
    } catch (std::exception const& e) {
        std::cerr << "explain: " << e.what() << "\n";
    }

    // On a terminal the run itself gives its writes, and the probe cannot tell positions there.
    // Otherwise a second run, on a record socket, gives the writes of the very same output.
    std::vector<std::string> writes = run.writes;
    std::vector<harness::ProbeEvent> events;
    if (!terminal) {
        harness::Options recorded;
        recorded.sink = harness::Sink::Records;
        writes = harness::run(probed.string(), input, recorded).writes;
        events = report.events;
    }
    std::size_t const written = std::accumulate(
        writes.begin(), writes.end(), std::size_t{0},
        [](std::size_t sum, std::string const& write) { return sum + write.size(); });
    if (written != run.out.size()) {
        std::cerr << "explain: " << program.name << " wrote " << run.out.size()
                  << " bytes, but its writes add up to " << written << "\n";
        return 1;
    }

    std::cout << "explain " << (terminal ? "--terminal " : "") << program.name
              << ": output in | rows, @ at the byte of each "
              << (terminal ? "write to a terminal" : "write, allocation and release") << "\n";
    show(run.out, marks(writes, events), style);
    std::cout << run.out.size() << " bytes, " << writes.size() << " writes";
    if (report.allocations >= 0) {
        std::cout << ", " << report.allocations << " allocations, " << report.mostLive
                  << " live at most, " << report.liveAtExit << " live at exit";
    }
    std::cout << "\n";

    int const status = statusOf(run, program.name);
    int const own = finishRun("explain");
    return status != 0 ? status : own;
}

} // namespace

int main(int argc, char* argv[])
{
    std::vector<std::string_view> const args(argv + 1, argv + argc);
    bool const terminal = !args.empty() && args.front() == "--terminal";
    if (args.size() != (terminal ? 2U : 1U)) {
        return usage();
    }
    for (auto const& program : programs) {
        if (args.back() == program.name) {
            return explain(program, terminal);
        }
    }
    return usage();
}
