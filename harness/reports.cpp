#include "reports.h"

#include "probe_report.h"
#include "visible.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace harness {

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

Options allocationProbe(long failAt, bool stacks, bool calls)
{
    Options options = reporting({probe::fdVariable, probe::failVariable}, failAt);
    if (stacks) {
        options.env.push_back(std::string(probe::stacksVariable) + "=1");
    }
    if (calls) {
        options.env.push_back(std::string(probe::callsVariable) + "=1");
    }
    return options;
}

namespace {

// The frames that follow a line's fields, each after a tab.
std::vector<std::string> framesOf(std::string_view line)
{
    std::vector<std::string> frames;
    for (auto tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t')) {
        line.remove_prefix(tab + 1);
        frames.emplace_back(line.substr(0, line.find('\t')));
    }
    return frames;
}

// The exception of a terminate line, whole, or none where its type is missing or no single word.
std::optional<ProbeReport::Terminated> terminatedOf(std::string_view fields, std::string_view what)
{
    std::string_view const format = probe::terminateFormat;
    std::string_view const keyword = format.substr(0, format.find('%'));
    if (fields.rfind(keyword, 0) != 0) {
        return std::nullopt;
    }
    std::string_view type = fields.substr(keyword.size());
    if (!type.empty() && type.back() == '\n') {
        type.remove_suffix(1);
    }
    if (type.empty() || type.find_first_of(" \n") != std::string_view::npos) {
        return std::nullopt;
    }
    ProbeReport::Terminated terminated{std::string(type), std::nullopt};
    if (!what.empty() && what.front() == '\t') {
        terminated.what = unescaped(what.substr(1));
    }
    return terminated;
}

[[noreturn]] void noLineOfItsOwn(std::string_view line)
{
    throw std::runtime_error("the allocation probe's report holds a line that is none of its "
                             "own: " +
                             visible(line));
}

} // namespace

ProbeReader::ProbeReader(ReaderBounds bounds) : keepAtMost_(bounds.kept), bytesAtMost_(bounds.bytes)
{
}

void ProbeReader::add(std::string_view piece)
{
    for (auto end = piece.find('\n'); end != std::string_view::npos; end = piece.find('\n')) {
        if (partial_.empty()) {
            line(piece.substr(0, end + 1), true);
        } else {
            partial_.append(piece.substr(0, end + 1));
            line(partial_, true);
            partial_.clear();
        }
        piece.remove_prefix(end + 1);
    }
    partial_.append(piece);
}

ProbeReport ProbeReader::finish()
{
    if (!partial_.empty()) {
        line(partial_, false);
        partial_.clear();
    }
    return std::move(report_);
}

// The stack that follows a line's fields: its index in the list, or -1 where there is none.
long ProbeReader::stackOf(std::string_view text)
{
    std::size_t const tab = text.find('\t');
    if (tab == std::string_view::npos) {
        return -1;
    }
    // A stack without a number, which the probe sends whole every time once its table is full,
    // is kept once all the same.
    bool const numbered = text.compare(tab, 2, "\t#") == 0;
    if (!numbered) {
        auto const known = unnumbered_.find(std::string(text.substr(tab)));
        if (known != unnumbered_.end()) {
            return known->second;
        }
    }
    std::vector<std::string> frames = framesOf(text.substr(tab));
    long number = -1;
    if (!frames.empty() && !frames.front().empty() && frames.front().front() == '#') {
        number = std::stol(frames.front().substr(1));
        frames.erase(frames.begin());
        if (number < 0 || (frames.empty() && static_cast<std::size_t>(number) >= numbers_.size())) {
            noLineOfItsOwn(text); // a stack that was never given
        }
    }
    if (number >= 0 && frames.empty()) {
        return numbers_.at(static_cast<std::size_t>(number));
    }
    auto const index = static_cast<long>(report_.stacks.size());
    report_.stacks.push_back(std::move(frames));
    if (!numbered) {
        unnumbered_.emplace(std::string(text.substr(tab)), index);
    }
    if (number >= 0) {
        numbers_.resize(std::max(numbers_.size(), static_cast<std::size_t>(number) + 1), -1);
        numbers_.at(static_cast<std::size_t>(number)) = index;
    }
    return index;
}

void ProbeReader::line(std::string_view text, bool whole)
{
    std::string const fields(text.substr(0, std::min(text.find('\t'), text.size())));
    std::string_view const frames =
        text.substr(fields.size(),
                    text.size() - fields.size() - (whole && text.size() > fields.size() ? 1 : 0));
    bool const ended = whole && !report_.complete;
    // The probe's numbers of the stacks go on, whether the event is kept or not.
    auto const kept = [&](long long time, std::size_t byte) {
        bool const keep =
            report_.detailUntil < 0 &&
            (keepAtMost_ == 0 || report_.events.size() + report_.calls.size() < keepAtMost_) &&
            (bytesAtMost_ == 0 || byte <= bytesAtMost_);
        if (!keep && report_.detailUntil < 0) {
            report_.detailUntil = time;
            report_.leftOutByCount = bytesAtMost_ == 0 || byte <= bytesAtMost_;
        }
        report_.leftOut += keep ? 0 : 1;
        return keep;
    };
    // Each line is told by its first word, and read by the format of that kind of line alone.
    std::string_view const keyword =
        std::string_view(fields).substr(0, fields.find_first_of(" \n"));
    char kind = 0;
    if (keyword.size() == 1 && probe::isEvent(keyword.front())) {
        ProbeEvent event;
        // The destructors of objects older than the probe's count come after the totals.
        int const scanned =
            whole ? std::sscanf(fields.c_str(), probe::eventFormat, &kind, &event.size, &event.live,
                                &event.written, &event.reached, &event.time, &event.pendingC,
                                &event.pendingCout)
                  : 0;
        if (scanned < 6) {
            noLineOfItsOwn(text);
        }
        // Six fields, or eight with the bytes pending in the buffers; then a forked child's id,
        // or nothing.
        std::string_view rest = fields;
        if (!rest.empty() && rest.back() == '\n') {
            rest.remove_suffix(1);
        }
        std::size_t words = 0;
        for (std::string_view left = rest; !left.empty();) {
            left.remove_prefix(std::min(left.find_first_not_of(' '), left.size()));
            words += left.empty() ? 0U : 1U;
            left.remove_prefix(std::min(left.find(' '), left.size()));
        }
        int const read = words >= 8 ? 8 : 6;
        if (read == 8 && scanned < 8) {
            noLineOfItsOwn(text);
        }
        if (read == 6) {
            event.pendingC = -1;
            event.pendingCout = -1;
        }
        for (int field = 0; field < read; ++field) {
            rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
            rest.remove_prefix(std::min(rest.find(' '), rest.size()));
        }
        if (!rest.empty()) {
            std::string_view const id = rest.substr(1);
            if (rest.front() != ' ' || id.empty() || id.size() > 9 ||
                id.find_first_not_of("0123456789") != std::string_view::npos) {
                noLineOfItsOwn(text);
            }
            event.process = std::stoi(std::string(id));
        }
        if (!rest.empty() && event.process <= 0) {
            noLineOfItsOwn(text);
        }
        event.allocated = kind == probe::allocated;
        event.mismatch = kind == probe::deleteOfArray         ? Mismatch::DeleteOfArray
                         : kind == probe::arrayDeleteOfSingle ? Mismatch::ArrayDeleteOfSingle
                                                              : Mismatch::None;
        event.stack = stackOf(frames);
        report_.allocationsSeen += event.allocated ? 1 : 0;
        report_.mostLiveSeen = std::max(report_.mostLiveSeen, event.live);
        if (event.process != 0) {
            report_.forkedAllocations += event.allocated ? 1 : 0;
            forked_.insert(event.process);
            report_.forkedChildren = forked_.size();
            report_.forkedMostLive = std::max(report_.forkedMostLive, event.live);
        } else {
            report_.lastLive = event.live;
        }
        if (report_.complete && event.process == 0) {
            ++(event.allocated ? report_.allocatedAfterTotals : report_.releasedAfterTotals);
        }
        std::size_t const byte = std::max<std::size_t>(
            written_, event.written > 0 ? static_cast<std::size_t>(event.written) : 0);
        if (kept(event.time, byte)) {
            report_.events.push_back(event);
        }
    } else if (keyword == "w" || keyword == "r" || keyword == "o") {
        ProbeCall call;
        // The library's own flush at exit comes after the totals.
        if (!whole || std::sscanf(fields.c_str(), probe::callFormat, &kind, &call.result,
                                  &call.process, &call.time, &call.source, &call.buffering) < 4) {
            noLineOfItsOwn(text);
        }
        if (kind == 'o') { // gone elsewhere than the output, and so no part of it
            ++report_.writesElsewhere;
            report_.bytesElsewhere += call.result > 0 ? static_cast<std::size_t>(call.result) : 0;
            stackOf(frames);
            return;
        }
        call.write = kind == 'w';
        call.stack = stackOf(frames);
        bool const wrote = call.write && call.result > 0;
        std::size_t const from = written_;
        written_ += wrote ? static_cast<std::size_t>(call.result) : 0;
        if (kept(call.time, from)) {
            report_.calls.push_back(call);
        } else if (wrote) {
            ++report_.writesLeftOut;
            report_.bytesLeftOut += static_cast<std::size_t>(call.result);
        } else if (!call.write && call.result >= 0 && call.process == report_.catching) {
            ++report_.readsLeftOut;
        }
    } else if (keyword == "x") {
        ProbeReport::Ending ending;
        long long time = 0;
        if (!whole || std::sscanf(fields.c_str(), probe::endingFormat, &ending.how,
                                  &ending.unwritten, &time) != 3) {
            noLineOfItsOwn(text);
        }
        ending.stack = stackOf(frames);
        report_.ending = ending;
    } else if (keyword == "past") {
        readPast(fields, whole);
    } else if (keyword == "still") {
        // The answer that explain waits for at the time limit: where it was killed in the midst
        // of it, or it is not well formed, it is left out, and less is said.
        long long time = 0;
        if (whole && !report_.stillAt &&
            std::sscanf(fields.c_str(), probe::stillFormat, &time) == 1) {
            report_.stillAt = frames.empty() ? -1 : stackOf(frames);
        }
    } else if (keyword == "asks") {
        int signal = -1;
        if (whole && std::sscanf(fields.c_str(), probe::askedByFormat, &signal) == 1 &&
            signal >= 0 && signal < 1024) {
            report_.askedBy = signal;
        }
    } else if (std::string_view const lost = probe::lostKeyword;
               keyword == lost.substr(0, lost.size() - 1)) {
        // Shown where it is whole, else left out, as a cut line of a killed run.
        std::string_view bytes = std::string_view(fields).substr(keyword.size() + 1);
        if (whole && frames.empty() && bytes.size() > 1 && bytes.back() == '\n') {
            bytes.remove_suffix(1);
            report_.lost = unescaped(bytes);
        }
    } else if (keyword == "terminate") {
        // Read where it is whole and well formed; else the run's ending is said without it.
        if (whole) {
            report_.terminated = terminatedOf(fields, frames);
        }
        // The lines below come whole, each before the totals.
    } else if (ended && fields == probe::readingLine) {
        report_.reading = true;
    } else if (ended && fields == probe::uncaughtLine) {
        report_.uncaught = true;
    } else if (ended && fields == probe::startedLine) {
        report_.startedOthers = true;
    } else if (ended && fields == probe::ownOperatorsLine) {
        report_.ownOperators = true;
    } else if (ended && keyword == "calls") {
        if (std::sscanf(fields.c_str(), probe::catchingFormat, &report_.catching) != 1) {
            noLineOfItsOwn(text);
        }
    } else if (ended && keyword == "missed") {
        if (std::sscanf(fields.c_str(), probe::missedFormat, &report_.missed) != 1) {
            noLineOfItsOwn(text);
        }
    } else if (ended && keyword == "=" &&
               std::sscanf(fields.c_str(), probe::totalsFormat, &report_.allocations,
                           &report_.mostLive, &report_.liveAtExit) == 3) {
        report_.complete = true;
    } else {
        noLineOfItsOwn(text);
    }
}

// The counts of the events and calls that the probe left out past the bounds, as if each had
// come and been left out here.
void ProbeReader::readPast(std::string const& fields, bool whole)
{
    probe::PastCounts past;
    if (!whole ||
        std::sscanf(fields.c_str(), probe::pastFormat, &past.events, &past.allocations,
                    &past.lastLive, &past.mostLive, &past.calls, &past.writes, &past.bytes,
                    &past.reads, &past.elsewhere, &past.elsewhereBytes, &past.first,
                    &past.byCount) != 12 ||
        past.events < 0 || past.allocations < 0 || past.allocations > past.events ||
        past.calls < 0 || past.writes < 0 || past.writes > past.calls || past.bytes < 0 ||
        past.reads < 0 || past.reads > past.calls || past.elsewhere < 0 ||
        past.elsewhereBytes < 0) {
        noLineOfItsOwn(fields);
    }
    report_.leftOut += static_cast<std::size_t>(past.events + past.calls);
    report_.allocationsSeen += past.allocations;
    if (past.events > 0) {
        report_.mostLiveSeen = std::max(report_.mostLiveSeen, past.mostLive);
        report_.lastLive = past.lastLive;
    }
    if (report_.complete) {
        report_.allocatedAfterTotals += past.allocations;
        report_.releasedAfterTotals += past.events - past.allocations;
    }
    written_ += static_cast<std::size_t>(past.bytes);
    report_.writesLeftOut += static_cast<std::size_t>(past.writes);
    report_.bytesLeftOut += static_cast<std::size_t>(past.bytes);
    report_.readsLeftOut += static_cast<std::size_t>(past.reads);
    report_.writesElsewhere += static_cast<std::size_t>(past.elsewhere);
    report_.bytesElsewhere += static_cast<std::size_t>(past.elsewhereBytes);
    if (report_.detailUntil < 0 && past.first >= 0) {
        report_.detailUntil = past.first;
        report_.leftOutByCount = past.byCount == 1;
    }
}

ProbeReport probeReport(std::string const& report)
{
    ProbeReader reader;
    reader.add(report);
    return reader.finish();
}

Options failingMalloc(long from)
{
    return reporting({failer::fdVariable, failer::fromVariable}, from);
}

MallocCalls mallocCalls(std::string const& report)
{
    MallocCalls calls;
    if (std::sscanf(report.c_str(), failer::callsFormat, &calls.all, &calls.beforeStart) != 2) {
        throw std::runtime_error("no report from the malloc failer: " + visible(report));
    }
    return calls;
}

std::string unescaped(std::string_view field)
{
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        char const c = field[i];
        if (c == '\\' && i + 1 < field.size()) {
            char const next = field[++i];
            text += next == 't' ? '\t' : next == 'n' ? '\n' : next;
        } else {
            text += c;
        }
    }
    return text;
}

} // namespace harness
