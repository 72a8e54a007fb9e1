#include "marks.h"

#include <algorithm>
#include <limits>
#include <ostream>
#include <string_view>

namespace {

constexpr std::size_t width = 100; // no line of explain's output is longer

// Writes `bytes` of the transcript as text rows.
void text(std::ostream& out, std::string_view bytes)
{
    std::string row;
    auto const endRow = [&](char const* end) {
        out << "  | " << row << end << "\n";
        row.clear();
    };
    for (char const c : bytes) {
        if (c == '\n') {
            endRow("$");
            continue;
        }
        std::string const shown = harness::visible(std::string_view(&c, 1));
        if (4 + row.size() + shown.size() + 1 > width) {
            endRow("\\");
        }
        row += shown;
    }
    if (!row.empty()) {
        endRow("\\");
    }
}

Happening eventHappening(harness::ProbeEvent const& event, std::size_t reached, Reason reason)
{
    return {event.allocated ? Happening::Kind::Allocation : Happening::Kind::Release,
            event.written >= 0 ? static_cast<std::size_t>(event.written) : reached, event.size,
            event.live, std::move(reason)};
}

std::string plural(std::size_t count, char const* one, char const* many)
{
    return std::to_string(count) + (count == 1 ? one : many);
}

// What a mark says before its reason: the happening, numbered among those of its kind.
std::string markOf(Happening const& happening, std::size_t count, std::size_t number,
                   std::size_t total)
{
    std::string const numbered =
        number == 0 ? std::string()
                    : std::to_string(number) + " of " + std::to_string(total) + ", ";
    switch (happening.kind) {
    case Happening::Kind::Write:
        return "write " + numbered + plural(happening.size, " byte", " bytes");
    case Happening::Kind::Read:
        return "read " + numbered +
               (happening.size == 0 ? "end of input" : plural(happening.size, " byte", " bytes"));
    case Happening::Kind::Allocation:
    case Happening::Kind::Release:
        break;
    }
    return std::to_string(count) +
           (happening.kind == Happening::Kind::Allocation ? " allocated, " : " released, ") +
           std::to_string(happening.size) + (count == 1 ? " bytes: " : " bytes each: ") +
           std::to_string(happening.live) + " live";
}

bool folds(Happening const& a, Happening const& b)
{
    bool const event = a.kind == Happening::Kind::Allocation || a.kind == Happening::Kind::Release;
    return event && a.kind == b.kind && a.at == b.at && a.size == b.size &&
           a.reason.why == b.reason.why && a.reason.where == b.reason.where;
}

} // namespace

std::vector<Happening> happeningsOf(std::vector<std::string> const& writes,
                                    std::vector<harness::ProbeEvent> const& events)
{
    std::vector<Happening> result;
    std::size_t reached = 0;
    std::size_t next = 0;
    auto const write = [&] {
        reached += writes[next].size();
        result.push_back({Happening::Kind::Write, reached, writes[next++].size(), 0, {}});
    };
    for (auto const& event : events) {
        while (next < writes.size() && event.reached >= 0 &&
               reached + writes[next].size() <= static_cast<std::size_t>(event.reached)) {
            write();
        }
        result.push_back(eventHappening(event, reached, {}));
    }
    while (next < writes.size()) {
        write();
    }
    return result;
}

std::vector<Happening> happeningsOf(std::string const& transcript, Traced const& traced,
                                    std::vector<harness::ProbeEvent> const& events, bool terminal)
{
    std::vector<Happening> result;
    std::size_t reached = 0;
    std::size_t next = 0; // the next event
    // An event happened before a call exactly when its time is before the call's: strace takes
    // a call's time when the program stops at it.
    auto const eventsBefore = [&](long long time) {
        for (; next < events.size() && events[next].time < time; ++next) {
            Reason reason =
                next < traced.eventFrames.size() ? ofEvent(traced.eventFrames[next]) : Reason{};
            result.push_back(eventHappening(events[next], reached, std::move(reason)));
        }
    };
    for (auto const& call : traced.calls) {
        eventsBefore(call.time);
        if (call.kind == Call::Kind::Write) {
            std::string_view const bytes =
                reached < transcript.size()
                    ? std::string_view(transcript).substr(reached, call.size)
                    : std::string_view();
            reached += call.size;
            Reason reason = ofWrite(call.frames, bytes, terminal);
            if (call.other) {
                reason.why = "by another program that it started";
            }
            result.push_back({Happening::Kind::Write, reached, call.size, 0, std::move(reason)});
        } else {
            result.push_back({Happening::Kind::Read, reached, call.size, 0, ofRead(call.frames)});
        }
    }
    eventsBefore(std::numeric_limits<long long>::max());
    return result;
}

std::vector<Mark> marksOf(std::vector<Happening> const& happenings, std::size_t upTo, bool numbered)
{
    auto const total = [&](Happening::Kind kind) {
        return static_cast<std::size_t>(
            std::count_if(happenings.begin(), happenings.end(),
                          [&](Happening const& happening) { return happening.kind == kind; }));
    };
    std::size_t const writes = total(Happening::Kind::Write);
    std::size_t const reads = total(Happening::Kind::Read);
    std::size_t writeNumber = 0;
    std::size_t readNumber = 0;
    std::vector<Mark> marks;
    for (std::size_t i = 0; i < happenings.size() && happenings[i].at <= upTo;) {
        Happening const& first = happenings[i];
        std::size_t count = 1;
        while (i + count < happenings.size() && folds(first, happenings[i + count])) {
            ++count;
        }
        Happening const& last = happenings[i + count - 1];
        i += count;
        std::size_t const number = first.kind == Happening::Kind::Write  ? ++writeNumber
                                   : first.kind == Happening::Kind::Read ? ++readNumber
                                                                         : 0;
        std::string const said = markOf(last, count, numbered ? number : 0,
                                        first.kind == Happening::Kind::Write ? writes : reads);
        std::string const key = said + ", " + first.reason.why;
        // Each piece of the reason goes on the mark's line while it fits, else on a line of its
        // own, cut to the width.
        std::vector<std::string> lines = {"@ byte " + std::to_string(first.at) + ": " + said};
        auto const add = [&](char const* glue, std::string const& piece, char const* alone) {
            if (piece.empty()) {
                return;
            }
            if (2 + lines.back().size() + std::string_view(glue).size() + piece.size() <= width) {
                lines.back() += glue + piece;
                return;
            }
            std::string own = "      " + std::string(alone) + piece;
            lines.push_back(own.size() + 2 <= width ? own : own.substr(0, width - 5) + "...");
        };
        add(", ", first.reason.why, "");
        add(" at ", first.reason.where, "at ");
        add(": ", first.reason.text, "");
        marks.push_back(
            {first.at, key, std::move(lines), first.kind, said, first.reason, last.live});
    }
    return marks;
}

void show(std::ostream& out, std::string const& transcript, std::vector<Mark> const& marks,
          bool dim, std::vector<char> const& signs)
{
    std::size_t at = 0;
    for (std::size_t m = 0; m < marks.size(); ++m) {
        Mark const& mark = marks[m];
        if (mark.at > at) {
            text(out, std::string_view(transcript).substr(at, mark.at - at));
            at = mark.at;
        }
        char const sign = m < signs.size() ? signs[m] : ' ';
        for (std::string const& line : mark.lines) {
            out << (dim ? "\033[2m" : "") << sign << ' ' << line << (dim ? "\033[0m" : "") << "\n";
        }
    }
}

void show(std::ostream& out, std::string const& transcript,
          std::vector<Happening> const& happenings, bool dim)
{
    show(out, transcript, marksOf(happenings, transcript.size(), true), dim, {});
}
