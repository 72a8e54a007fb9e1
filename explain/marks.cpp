#include "marks.h"

#include "buffered.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <numeric>
#include <string_view>

namespace {

// What a release by the other form of delete than its block's new is said to be.
std::string mismatchOf(harness::Mismatch mismatch)
{
    return mismatch == harness::Mismatch::DeleteOfArray
               ? "released with delete, but it was allocated with new[]: undefined behaviour"
               : "released with delete[], but it was allocated with new: undefined behaviour";
}

// `reason` with the release's mismatch said as part of its cause, after the operation where there
// is one.
Reason withMismatch(Reason reason, harness::Mismatch mismatch)
{
    reason.why = (reason.why.empty() ? "" : reason.why + ", ") + mismatchOf(mismatch);
    return reason;
}

Happening eventHappening(harness::ProbeEvent const& event, std::size_t reached,
                         std::uint32_t reason)
{
    return {event.allocated ? Happening::Kind::Allocation : Happening::Kind::Release,
            reason,
            0,
            event.mismatch,
            event.written >= 0 ? static_cast<std::size_t>(event.written) : reached,
            event.size,
            event.live,
            event.process != 0};
}

std::string plural(std::size_t count, char const* one, char const* many)
{
    return std::to_string(count) + (count == 1 ? one : many);
}

bool isEvent(Happening::Kind kind)
{
    return kind == Happening::Kind::Allocation || kind == Happening::Kind::Release;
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
           std::to_string(happening.live) +
           (happening.forked ? " live in a forked child" : " live") + apartSaid(happening.apart);
}

// Stands in for a missing reason, so that reasonOf can return a reference that stays valid.
Reason const none;

Reason const& reasonOf(Happenings const& all, Happening const& happening)
{
    std::shared_ptr<Reason const> const& reason = all.reasonOf(happening);
    return reason ? *reason : none;
}

bool sameReason(Happenings const& all, Happening const& a, Happening const& b)
{
    if (a.reason == b.reason) {
        return true;
    }
    Reason const& x = reasonOf(all, a);
    Reason const& y = reasonOf(all, b);
    return x.why == y.why && x.where == y.where && x.text == y.text;
}

bool folds(Happenings const& all, Happening const& a, Happening const& b)
{
    return isEvent(a.kind) && a.kind == b.kind && a.at == b.at && a.apart == b.apart &&
           a.size == b.size && a.forked == b.forked && a.mismatch == b.mismatch &&
           sameReason(all, a, b);
}

// One mark's worth of happenings: those from `first` on, `count` of them, folded into one.
struct Unit {
    std::size_t first;
    std::size_t count;
};

// Units [from, to), which repeat a pass of `pass` units.
struct Repeat {
    // The length of the range is a whole number of passes: units 4 to 10 with a pass of 2 are
    // three passes.
    std::size_t from;
    std::size_t to;
    std::size_t pass;
};

// The longest pass of marks that is looked for.
constexpr std::size_t longestPass = 8;

} // namespace

Reason const& Mark::reason() const
{
    return because ? *because : none;
}

std::shared_ptr<Reason const> const& Happenings::reasonOf(Happening const& happening) const
{
    static std::shared_ptr<Reason const> const nothing;
    return happening.reason < reasons.size() ? reasons[happening.reason] : nothing;
}

// foldOf makes the plural by adding "s", so a word here must allow that.
char const* kindName(Happening::Kind kind)
{
    switch (kind) {
    case Happening::Kind::Write:
        return "write";
    case Happening::Kind::Read:
        return "read";
    case Happening::Kind::Allocation:
        return "allocation";
    case Happening::Kind::Release:
        break;
    }
    return "release";
}

// Works from the right, so that a comma put in does not shift the places still to come: 1234567
// becomes 1234,567 and then 1,234,567.
std::string grouped(std::size_t count)
{
    std::string digits = std::to_string(count);
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return digits;
}

Happenings happeningsOf(std::vector<std::size_t> const& writes,
                        std::deque<harness::ProbeEvent> const& events)
{
    Happenings all;
    std::vector<Happening>& result = all.list;
    std::array<std::uint32_t, 3> mismatched = {Happening::none, Happening::none, Happening::none};
    std::size_t reached = 0;
    std::size_t next = 0;
    auto const write = [&] {
        reached += writes[next];
        result.push_back(
            {Happening::Kind::Write, Happening::none, 0, {}, reached, writes[next++], 0});
    };
    for (auto const& event : events) {
        while (next < writes.size() && event.reached >= 0 &&
               reached + writes[next] <= static_cast<std::size_t>(event.reached)) {
            write();
        }
        // A mismatch is the one reason an event has here, kept once for each kind.
        std::uint32_t& why = mismatched.at(static_cast<std::size_t>(event.mismatch));
        if (event.mismatch != harness::Mismatch::None && why == Happening::none) {
            all.reasons.push_back(
                std::make_shared<Reason const>(withMismatch(Reason(), event.mismatch)));
            why = static_cast<std::uint32_t>(all.reasons.size() - 1);
        }
        result.push_back(eventHappening(event, reached, why));
    }
    while (next < writes.size()) {
        write();
    }
    return all;
}

Happenings happeningsOf(std::string const& transcript, Traced const& traced,
                        std::deque<harness::ProbeEvent> const& events, bool terminal)
{
    Happenings all;
    // Each reason is kept once, by its index.
    auto const kept = [&](Reason reason) {
        all.reasons.push_back(std::make_shared<Reason const>(std::move(reason)));
        return static_cast<std::uint32_t>(all.reasons.size() - 1);
    };
    // A stack gives the same reason every time, so that each is worked out once: for an event,
    // a read, and a write that ends a line or does not, from each buffer and buffering.
    std::vector<std::array<std::uint32_t, 2>> reasons(traced.stacks.size(),
                                                      {Happening::none, Happening::none});
    std::map<std::pair<long, int>, std::uint32_t> writeReasons;
    auto const reason = [&](long stack, std::size_t which, auto make) {
        if (stack < 0 || static_cast<std::size_t>(stack) >= traced.stacks.size()) {
            return Happening::none;
        }
        auto& known =
            which < 2 ? reasons[static_cast<std::size_t>(stack)].at(which)
                      : writeReasons.try_emplace({stack, static_cast<int>(which)}, Happening::none)
                            .first->second;
        if (known == Happening::none) {
            known = kept(make(traced.stacks[static_cast<std::size_t>(stack)]));
        }
        return known;
    };
    // The writes of another program, and the last write that the time limit cut short.
    std::array<std::uint32_t, 2> others = {Happening::none, Happening::none};
    std::vector<Happening>& result = all.list;
    result.reserve(traced.calls.size() + events.size());
    std::size_t reached = 0;
    std::size_t next = 0; // the next event
    std::size_t c = 0;    // the next call
    LastWrites const lastFrom = lastWritesOf(traced.calls);
    // An event happened before a call exactly when its time is before the call's: strace takes
    // a call's time when the program stops at it.
    auto const eventsBefore = [&](long long time) {
        for (; next < events.size() && events[next].time < time; ++next) {
            long const stack = next < traced.eventStacks.size() ? traced.eventStacks[next] : -1;
            harness::Mismatch const mismatch = events[next].mismatch;
            std::uint32_t why = Happening::none;
            if (mismatch == harness::Mismatch::None) {
                why = reason(stack, 0, ofEvent);
            } else if (stack < 0 || static_cast<std::size_t>(stack) >= traced.stacks.size()) {
                why = kept(withMismatch(Reason(), mismatch));
            } else {
                // Kept apart from the stack's other reasons, by the kind of the mismatch.
                why = reason(stack, 100 + static_cast<std::size_t>(mismatch),
                             [&](std::vector<Frame> const& frames) {
                                 return withMismatch(ofEvent(frames), mismatch);
                             });
            }
            // Where nothing counted the event's byte, as on a pipe under strace, it is where
            // ftell would tell it: what had reached the output, and what C stdio held of it.
            long const held = terminal ? -1 : events[next].pendingC;
            std::size_t const told = held < 0 ? reached : reached + static_cast<std::size_t>(held);
            Happening happening = eventHappening(events[next], told, why);
            placeAmongBuffers(happening, events[next], reached, traced.calls, c, lastFrom);
            result.push_back(happening);
        }
    };
    for (; c < traced.calls.size(); ++c) {
        Call const& call = traced.calls[c];
        eventsBefore(call.time);
        if (call.kind == Call::Kind::Write) {
            std::string_view const bytes =
                reached < transcript.size()
                    ? std::string_view(transcript).substr(reached, call.size)
                    : std::string_view();
            reached += call.size;
            bool const lineEnd = !bytes.empty() && bytes.back() == '\n';
            std::uint32_t why = Happening::none;
            if (call.other || call.unreported) {
                std::uint32_t& other = others.at(call.other ? 0 : 1);
                if (other == Happening::none) {
                    Reason said;
                    said.why = call.other
                                   ? "by another program that it started"
                                   : "the last, which the time limit cut short of its report";
                    other = kept(std::move(said));
                }
                why = other;
            } else {
                // Which buffer, and how buffered, told apart beside the line end: at most 3 buffers
                // (or none told) and 8 ways of buffering.
                std::size_t const which = 2 + (lineEnd ? 1 : 0) +
                                          2 * (static_cast<std::size_t>(call.source + 1) * 8 +
                                               static_cast<std::size_t>(call.buffering & 7));
                why = reason(call.stack, which, [&](std::vector<Frame> const& frames) {
                    return ofWrite(frames, bytes, terminal, {call.source, call.buffering});
                });
            }
            result.push_back({Happening::Kind::Write, why, 0, {}, reached, call.size, 0});
        } else {
            result.push_back({Happening::Kind::Read,
                              reason(call.stack, 1, ofRead),
                              0,
                              {},
                              reached,
                              call.size,
                              0});
        }
    }
    eventsBefore(std::numeric_limits<long long>::max());
    return all;
}

std::vector<Mark> marksOf(Happenings const& happenings, std::string const& transcript,
                          std::size_t upTo, bool numbered, Beyond beyond,
                          std::vector<std::size_t> const& splitAt)
{
    auto const total = [&](Happening::Kind kind) {
        return static_cast<std::size_t>(
            std::count_if(happenings.list.begin(), happenings.list.end(),
                          [&](Happening const& happening) { return happening.kind == kind; }));
    };
    std::size_t const writes = total(Happening::Kind::Write) + beyond.writes;
    std::size_t const reads = total(Happening::Kind::Read) + beyond.reads;
    std::size_t writeNumber = 0;
    std::size_t readNumber = 0;

    // The allocations and releases of the program's own process before each happening, those
    // that a step counts.
    std::vector<std::size_t> eventsBefore(happenings.size() + 1, 0);
    for (std::size_t h = 0; h < happenings.size(); ++h) {
        bool const event = (happenings[h].kind == Happening::Kind::Allocation ||
                            happenings[h].kind == Happening::Kind::Release) &&
                           !happenings[h].forked;
        eventsBefore[h + 1] = eventsBefore[h] + (event ? 1 : 0);
    }
    // Whether a step stands before the happening `h`, after the one before it.
    auto const stepBefore = [&](std::size_t h) {
        return eventsBefore[h] != eventsBefore[h - 1] &&
               std::binary_search(splitAt.begin(), splitAt.end(), eventsBefore[h]);
    };
    std::vector<Unit> units;
    for (std::size_t i = 0; i < happenings.size() && happenings[i].at <= upTo;) {
        std::size_t count = 1;
        while (i + count < happenings.size() &&
               folds(happenings, happenings[i], happenings[i + count]) && !stepBefore(i + count)) {
            ++count;
        }
        units.push_back({i, count});
        i += count;
    }
    // Marks are alike when they say the same of a known cause or place: two marks of which
    // the run told nothing may differ in what it did not tell, and are never folded. Blocks of
    // other sizes from one line are alike, as a loop's strings of other lengths are: a fold
    // says the sizes that it stands for.
    auto const alike = [&](Unit const& a, Unit const& b) {
        Happening const& x = happenings[a.first];
        Happening const& y = happenings[b.first];
        Reason const& known = reasonOf(happenings, x);
        return x.kind == y.kind && (!known.why.empty() || !known.where.empty()) &&
               sameReason(happenings, x, y) && (!isEvent(x.kind) || a.count == b.count);
    };

    // The number of a write or a read among those of its kind, counted as the marks are made.
    auto const nextNumber = [&](Happening::Kind kind) -> std::size_t {
        return kind == Happening::Kind::Write  ? ++writeNumber
               : kind == Happening::Kind::Read ? ++readNumber
                                               : 0;
    };
    auto const markOfUnit = [&](Unit const& unit) {
        Happening const& first = happenings[unit.first];
        Happening const& last = happenings[unit.first + unit.count - 1];
        std::size_t const number = nextNumber(first.kind);
        std::string const said = markOf(last, unit.count, numbered ? number : 0,
                                        first.kind == Happening::Kind::Write ? writes : reads);
        Mark mark{first.at, first.kind, said, happenings.reasonOf(first), last.live, {}};
        mark.size = last.size;
        mark.count = unit.count;
        mark.mismatch = first.mismatch;
        if (numbered && number > 0) {
            mark.number = number;
            mark.of = first.kind == Happening::Kind::Write ? writes : reads;
        }
        mark.eventsBefore = eventsBefore[unit.first];
        mark.forked = first.forked;
        return mark;
    };

    // The fold of a repeat, which follows the last mark shown ahead of it, at byte `before`.
    auto const foldOf = [&](Repeat const& repeat, std::size_t before) {
        auto const [from, to, pass] = repeat;
        Mark fold{before, happenings[units[from].first].kind, {}, {}, 0, {}};
        fold.eventsBefore = eventsBefore[units[from].first];
        Fold folded;
        std::array<std::size_t, 4> kinds{};
        bool oneAfterEachRow = true;
        bool oneByte = true;
        std::size_t previous = before;
        for (std::size_t u = from; u < to; ++u) {
            Happening const& first = happenings[units[u].first];
            kinds.at(static_cast<std::size_t>(first.kind)) += units[u].count;
            oneByte = oneByte && first.at == before;
            if ((u - from) % pass == 0) { // a pass begins: it must end one row further on
                oneAfterEachRow =
                    oneAfterEachRow && first.at > previous && first.at <= transcript.size() &&
                    transcript[first.at - 1] == '\n' &&
                    std::count(transcript.begin() + static_cast<long>(previous),
                               transcript.begin() + static_cast<long>(first.at), '\n') == 1;
                previous = first.at;
            } else {
                oneAfterEachRow = oneAfterEachRow && first.at == previous;
            }
            if (first.kind == Happening::Kind::Write) {
                folded.writesAt.push_back(first.at);
            }
            if (folded.listed.size() < foldListed) {
                folded.listed.push_back(markOfUnit(units[u]));
            } else {
                nextNumber(first.kind);
            }
        }
        Happening const& last = happenings[units[to - 1].first + units[to - 1].count - 1];
        std::string said = "... and ";
        if (pass == 1) {
            said += grouped(kinds.at(static_cast<std::size_t>(fold.kind))) + " more " +
                    kindName(fold.kind) + "s like these";
        } else {
            said += grouped((to - from) / pass) + " more passes like these:";
            char const* glue = " ";
            for (std::size_t k = 0; k < kinds.size(); ++k) {
                if (kinds.at(k) > 0) {
                    said += glue + grouped(kinds.at(k)) + " " +
                            kindName(static_cast<Happening::Kind>(k)) + "s";
                    glue = ", ";
                }
            }
        }
        // The sizes of the blocks that it stands for, where they are not all one.
        std::size_t smallest = std::numeric_limits<std::size_t>::max();
        std::size_t largest = 0;
        for (std::size_t u = from; u < to; ++u) {
            Happening const& one = happenings[units[u].first];
            if (isEvent(one.kind)) {
                smallest = std::min(smallest, one.size);
                largest = std::max(largest, one.size);
            }
        }
        if (largest > smallest) {
            said += ", blocks of " + grouped(smallest) + " to " + grouped(largest) + " bytes";
        }
        std::string const where = oneByte ? "all at byte " + grouped(before)
                                  : oneAfterEachRow
                                      ? "one after each row, to byte " + grouped(last.at)
                                      : "from byte " + grouped(happenings[units[from].first].at) +
                                            " to byte " + grouped(last.at);
        std::string place = where;
        if (isEvent(last.kind)) {
            place += ": " + grouped(static_cast<std::size_t>(std::max(0L, last.live))) + " live";
        }
        fold.said = said + ", " + place;
        folded.place = std::move(place);
        fold.live = last.live;
        folded.count = std::accumulate(kinds.begin(), kinds.end(), std::size_t{0});
        folded.kinds = kinds;
        folded.passes = (to - from) / pass;
        folded.from = happenings[units[from].first].at;
        folded.to = last.at;
        fold.fold = std::make_shared<Fold const>(std::move(folded));
        return fold;
    };

    std::vector<Mark> marks;
    for (std::size_t i = 0; i < units.size();) {
        Passes const passes =
            passesFrom(i, units.size(), longestPass,
                       [&](std::size_t a, std::size_t b) { return alike(units[a], units[b]); });
        if (passes.count < passesShown + foldedAtLeast) {
            marks.push_back(markOfUnit(units[i++]));
            continue;
        }
        std::size_t const shown = i + passesShown * passes.length;
        for (; i < shown; ++i) {
            marks.push_back(markOfUnit(units[i]));
        }
        std::size_t const end = i + (passes.count - passesShown) * passes.length;
        marks.push_back(foldOf({i, end, passes.length}, marks.back().at));
        i = end;
    }
    return marks;
}
