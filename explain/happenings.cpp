#include "marks.h"

#include "buffered.h"

#include <array>
#include <limits>
#include <map>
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

} // namespace

std::shared_ptr<Reason const> const& Happenings::reasonOf(Happening const& happening) const
{
    static std::shared_ptr<Reason const> const nothing;
    return happening.reason < reasons.size() ? reasons[happening.reason] : nothing;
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
    // The writes of another program, the last write that the time limit cut short, and those of
    // the program that it replaced itself with.
    std::array<std::uint32_t, 3> others = {Happening::none, Happening::none, Happening::none};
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
                std::uint32_t& other = others.at(call.replacement ? 2 : call.other ? 0 : 1);
                if (other == Happening::none) {
                    Reason said;
                    said.why = call.replacement ? "by the program that it replaced itself with"
                               : call.other     ? "by another program that it started"
                                                : "the last, which the time limit cut short of "
                                                  "its report";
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
