/*
 * Turns what was measured of a run into the sentences that the views show: what could not be seen,
 * how the run ended, its totals, where the output was cut, and the heading. Each function reads
 * the measurements and changes none of them, so they don't depend on an order of calls, except
 * that the length given to cutOf belongs with the text that shownOf returns. An empty string or
 * list means that there is nothing to say. Text that comes from an exception is escaped first, so
 * that it can't break a line.
 */
#include "view.h"

#include "marks.h"
#include "visible.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>

#include <unistd.h>

std::string legend()
{
    // Each explanation starts after twelve columns, so the continued lines are padded with twelve
    // spaces. Backslashes are doubled for the compiler: the four in a row print as two.
    return "  | text    the output: $ is a line end, \\t a tab, \\xNN a byte that is not text, "
           "\\\\ a\n"
           "            backslash; a row that ends in \\ goes on in the next row\n"
           "  @ byte N  a mark: what happened once the output had reached byte N, a write, a\n"
           "            read, an allocation (a block of memory taken, as by new) or a release\n"
           "            (one given back); \"live\" counts the blocks that the program holds\n"
           "            just after it; the indented line below a mark is its source line\n"
           "  > F:N     with --steps, a step: line N of file F ran, in the function named; the\n"
           "            lines indented under it say what that line did to its variables\n";
}

bool dimmed()
{
    // A NO_COLOR that is set but empty counts as not set. The terminal test is of the process's
    // standard output, whatever stream the text is later written to.
    char const* const noColor = std::getenv("NO_COLOR");
    return isatty(STDOUT_FILENO) != 0 && (noColor == nullptr || *noColor == '\0');
}

// Gathers one clause for each thing that limits what explain can show, in a fixed order, and joins
// them with "; ". A run without limits gives an empty string.
std::string unseenOf(Measured const& measured)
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
        // There is one reason for each run after the first, hence the one added: two reasons give
        // "it ran 3 times: A; then B". The first is told by its address in the vector, so the loop
        // must go by reference; a copy would never match.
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
        // The reason is that of the first refused write alone, though the count covers them all:
        // later failures may have had other causes.
        said.push_back(std::to_string(n) + (n == 1 ? " write" : " writes") +
                       " to its standard output failed: " + measured.refusedWhy);
    }
    if (measured.report.ownOperators) {
        said.emplace_back("it has an operator new or delete of its own, which counts its "
                          "allocations: explain leaves them to it");
    }
    if (measured.replacedItself) {
        said.emplace_back("it replaced itself with another program by exec, which is not "
                          "explained but for its writes");
    }
    if (measured.startedOthers) {
        said.emplace_back("it started another program, which is not explained but for its writes");
    }
    // Where a write was still flushed by the end of the run, the count stopped earlier than the
    // end, as where the program ran another by exec, which ended by exit.
    Happenings const& happenings = measured.happenings;
    // A flush at the end is recognised by the exact text of the reason, so this test and the place
    // that words the reason must change together. The reason is tested before it is read, as a
    // write may have none.
    bool const flushedAtEnd =
        std::any_of(happenings.list.begin(), happenings.list.end(), [&](Happening const& h) {
            return h.kind == Happening::Kind::Write && happenings.reasonOf(h) &&
                   happenings.reasonOf(h)->why == "end of the run";
        });
    // Both branches need a run that ended early with no ending reported; where the probe did
    // report one, endingOf tells it instead. A write flushed at the end rules out saying that
    // nothing was flushed, so that case is taken first.
    if (measured.endedEarly && !measured.report.ending && flushedAtEnd) {
        said.emplace_back("the count of its allocations stopped before its end, as where it runs "
                          "another program by exec: what came after is not counted");
    } else if (measured.endedEarly && !measured.report.ending) {
        said.emplace_back("it ended without exit, as by _exit, quick_exit or exec: nothing was "
                          "flushed at its end");
    }
    std::string joined;
    for (auto const& one : said) {
        joined += (joined.empty() ? "" : "; ") + one;
    }
    return joined;
}

namespace {

// A type as the C++ library names it (mangled), as a learner writes it: "std::out_of_range",
// "int", without the libraries' inline namespaces.
std::string typeNamed(std::string const& mangled)
{
    int status = 0;
    // The demangler allocates its result with malloc, so it is released by free, not delete. Where
    // it fails, the mangled name is kept, so there is still something to show.
    std::unique_ptr<char, decltype(&std::free)> const name(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    std::string type = status == 0 && name ? name.get() : mangled;
    for (std::string_view const inner : {"__cxx11::", "__1::"}) {
        // The search starts again after each removal, since a template's arguments may repeat the
        // namespace: "std::__cxx11::basic_string" becomes "std::basic_string" wherever it stands.
        for (auto at = type.find(inner); at != std::string::npos; at = type.find(inner)) {
            type.erase(at, inner.size());
        }
    }
    return harness::escaped(type);
}

// The what() of an exception as a line shows it, its first 300 bytes where it is longer.
std::string whatShown(std::string const& what)
{
    constexpr std::size_t most = 300;
    // The cut is made before escaping, so it can't split an escape sequence, and the shown text
    // may be longer than 300 characters. A message of exactly 300 bytes is whole; one of 301 is
    // marked as cut.
    std::string const shown = harness::escaped(what.substr(0, most));
    return "what(): \"" + shown + (what.size() > most ? "\"... (cut)" : "\"");
}

// An abort by std::terminate with an exception current, said as the exception that ended the
// run, and how the place where it ended is to be named; none where the probe saw no exception.
struct Terminated {
    std::string said;
    std::string place = ", at ";
};
std::optional<Terminated> terminatedOf(Measured const& measured)
{
    auto const& terminated = measured.report.terminated;
    auto const& ending = measured.report.ending;
    // An exception alone is not enough: the probe's ending and the run's own signal must both be
    // SIGABRT. Otherwise the run ended in some other way, and endingOf says which.
    if (!terminated || !ending || ending->how != SIGABRT || measured.run.signal != SIGABRT) {
        return std::nullopt;
    }
    std::string const type = typeNamed(terminated->type);
    std::string const what = terminated->what ? ", " + whatShown(*terminated->what) : "";
    std::string const how = measured.endedAt ? measured.endedAt->why : "";
    if (how == "thrown") {
        return Terminated{"it was ended by an uncaught " + type + what, ", thrown at "};
    }
    if (how == "noexcept") {
        return Terminated{"it was ended by an uncaught " + type + what +
                          ", which left a noexcept function"};
    }
    // Reached where the reason is neither of those two, or where no place of ending is known: it
    // says only that an exception was current, not that it went uncaught.
    return Terminated{"it was ended by std::terminate, with an exception of type " + type +
                      " current" + what};
}

// The bytes that were still in the buffer of a run that ended without flushing it: as rows show
// bytes, on one line, where the probe gave them all; else how many.
std::string lostOf(harness::ProbeReport::Ending const& ending,
                   std::optional<std::string> const& lost)
{
    long const count = ending.unwritten;
    // The bytes are shown only if their number matches the count of unwritten ones; a partial copy
    // would pass for the whole, so then the count alone is given.
    if (!lost || static_cast<long>(lost->size()) != count) {
        return std::to_string(count) + (count == 1 ? " byte" : " bytes") +
               " still in its buffer never reached the output";
    }
    std::string shown = harness::visible(*lost);
    // The visible form may be broken into lines, which would split this message. The count above
    // is of the bytes themselves, not of the characters that show them.
    shown.erase(std::remove(shown.begin(), shown.end(), '\n'), shown.end());
    return (count == 1 ? std::string("this byte was")
                       : "these " + std::to_string(count) + " bytes were") +
           " still in its buffer and never reached the output: `" + shown + "`";
}

} // namespace

// Returns no lines for a run that ended normally, else one that says how and where it ended, and a
// second for output lost in its buffer. The order of the tests matters: a timeout goes before the
// signal, so that a run that explain stopped isn't said to have died by itself, and an uncaught
// exception goes before its SIGABRT, which would say less.
std::vector<std::string> endingOf(Measured const& measured, Request const& request)
{
    harness::Outcome const& run = measured.run;
    auto const& ending = measured.report.ending;
    std::string said;
    std::string place = ", at ";
    std::optional<Terminated> const terminated = terminatedOf(measured);
    if (run.timedOut) {
        said = run.interrupted ? "explain was interrupted before it ended, and stopped it"
                               : "it did not end within " + secondsText(request.seconds) +
                                     slowedBy(measured) + ", and explain stopped it";
        if (measured.stillAt && !measured.stillAt->where.empty()) {
            said += "; it was still running at " + measured.stillAt->where;
            if (!measured.stillAt->text.empty()) {
                said += ": " + measured.stillAt->text;
            }
        }
    } else if (terminated) {
        said = terminated->said;
        place = terminated->place;
    } else if (run.signal != 0) {
        said = "it was ended by signal " + std::to_string(run.signal) + " (" +
               strsignal(run.signal) + ")";
    } else if (ending && ending->how < 0) {
        static std::array<char const*, 3> const calls = {"_exit", "_Exit", "quick_exit"};
        // A negative value numbers the call, from -1 for _exit to -3 for quick_exit. So -2 gives
        // index 1, "_Exit", and anything below -3 is held to the last name, which keeps the index
        // in range.
        said = std::string("it ended by ") +
               calls.at(static_cast<std::size_t>(std::min(-ending->how, 3) - 1)) +
               ", which flushes nothing";
    } else {
        return {};
    }
    // The place and the lost bytes are told only if the probe's ending is the one that happened:
    // an exit call, or the same signal that ended the run. After a timeout the ending isn't used.
    bool const seen = ending && !run.timedOut && (ending->how < 0 || ending->how == run.signal);
    if (seen && measured.endedAt && !measured.endedAt->where.empty()) {
        said += place + measured.endedAt->where;
        if (!measured.endedAt->text.empty()) {
            said += ": " + measured.endedAt->text;
        }
    }
    std::vector<std::string> lines = {said};
    if (seen && ending->unwritten > 0) {
        lines.push_back(lostOf(*ending, measured.report.lost));
    }
    return lines;
}

Totals totalsOf(Measured const& measured)
{
    Totals totals;
    totals.bytes = measured.run.outSize;
    // Calls that the report left out are added back, here and for the reads, so the totals cover
    // the whole run even where the marks don't.
    totals.writes = measured.writes.size() + measured.report.writesLeftOut;
    totals.reads =
        static_cast<std::size_t>(std::count_if(
            measured.happenings.list.begin(), measured.happenings.list.end(),
            [](Happening const& happening) { return happening.kind == Happening::Kind::Read; })) +
        measured.report.readsLeftOut;
    harness::ProbeReport const& report = measured.report;
    totals.ownOperators = report.ownOperators;
    totals.complete = report.complete;
    // A forked child's blocks are its own: its allocations add to the program's, and the most
    // live is the most that any one process held.
    if (!report.ownOperators && report.complete) {
        // If the program made 10 allocations with at most 5 live, and its children 4 with at most
        // 7, this gives 14 allocations and 7 live at most, not 12.
        totals.allocationsKnown = true;
        totals.allocations = report.allocations + report.forkedAllocations;
        totals.mostLive = std::max(report.mostLive, report.forkedMostLive);
        totals.liveAtEnd = report.liveAtExit;
        // Objects older than the probe's count at exit, as a global container, go after it.
        totals.releasedAfter = report.releasedAfterTotals;
        // Without a complete report, the last counts seen stand in for the final ones. Catching
        // being on makes a count of zero a known zero; with neither, the allocations stay unknown
        // and the text leaves them out.
        totals.allocatedAfter = report.allocatedAfterTotals;
    } else if (!report.ownOperators && (report.allocationsSeen > 0 || report.catching != 0)) {
        totals.allocationsKnown = true;
        totals.allocations = report.allocationsSeen;
        totals.mostLive = report.mostLiveSeen;
        totals.liveAtEnd = report.lastLive;
    }

    // A short run reads "12 bytes, 1 write, 3 allocations, 2 live at most, 0 live at exit, then 1
    // released". Parts that are zero or unknown are dropped, but "then 0 released" stays where
    // there were only allocations after the count.
    std::ostringstream text;
    text << totals.bytes << " bytes, " << totals.writes
         << (totals.writes == 1 ? " write" : " writes");
    if (totals.reads > 0) {
        text << ", " << totals.reads << (totals.reads == 1 ? " read" : " reads");
    }
    if (totals.ownOperators) {
        text << ", allocations its own to count";
    } else if (totals.allocationsKnown) {
        text << ", " << totals.allocations
             << (totals.allocations == 1 ? " allocation" : " allocations");
        if (report.forkedAllocations > 0) {
            text << " (" << report.forkedAllocations
                 << (report.forkedChildren == 1 ? " in a forked child)" : " in forked children)");
        }
        text << ", " << totals.mostLive
             << (report.forkedAllocations > 0 ? " live at most in one process, "
                                              : " live at most, ")
             << totals.liveAtEnd << (totals.complete ? " live at exit" : " live when it ended");
        if (totals.releasedAfter + totals.allocatedAfter > 0) {
            text << ", then " << totals.releasedAfter << " released";
            if (totals.allocatedAfter > 0) {
                text << " and " << totals.allocatedAfter << " allocated";
            }
        }
    }
    totals.said = text.str();
    return totals;
}

// Where marks were left out by count, the output is cut at the last mark kept, since rows after it
// would look as if nothing had happened there: with 1,000 bytes and the last mark at byte 400, the
// first 400 are shown. This relies on the list being in the order of bytes.
std::string shownOf(Measured const& measured)
{
    std::string const& out = measured.run.out;
    if (!measured.report.leftOutByCount || measured.happenings.list.empty() ||
        measured.happenings.list.back().at >= out.size()) {
        return out;
    }
    return out.substr(0, measured.happenings.list.back().at);
}

// The cut by marks is told first, and alone, even if the output was too long as well, because it
// is the one that decides where the rows stop. `shown` is used for that case only.
std::string cutOf(Measured const& measured, Target const& target, std::size_t shown)
{
    harness::Outcome const& run = measured.run;
    if (measured.report.leftOutByCount) {
        return "marks cut at byte " + std::to_string(shown) + " after the first " +
               grouped(marksAtMost) + ": " + target.name + " made " +
               grouped(measured.report.leftOut) + " more, which explain leaves out";
    }
    // The size counts all that was written, while the text holds what was kept, so a difference
    // means that the end is absent.
    if (run.outSize > run.out.size()) {
        return "cut at byte " + std::to_string(run.out.size()) + ": " + target.name + " wrote " +
               std::to_string(run.outSize) + " bytes, more than explain shows";
    }
    return "";
}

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
