/*
 * Works out where an event falls in the output when printed bytes may still sit in a buffer. The
 * calls are first scanned for the last write from each buffer; that table then tells, for each
 * event, whether what remains buffered is written later. The result is packed into one integer,
 * flags above and byte count below, which is unpacked again to word the mark.
 */
#include "buffered.h"

#include "probe_report.h"

#include <algorithm>

LastWrites lastWritesOf(std::vector<Call> const& calls)
{
    LastWrites last{-1, -1, -1};
    for (std::size_t k = 0; k < calls.size(); ++k) {
        Call const& call = calls[k];
        if (call.kind == Call::Kind::Write && call.source >= 0 &&
            call.source < static_cast<int>(last.size())) {
            // Later writes overwrite earlier ones, so the highest index stays.
            last.at(static_cast<std::size_t>(call.source)) = static_cast<long>(k);
        }
    }
    return last;
}

void placeAmongBuffers(Happening& happening, harness::ProbeEvent const& event, std::size_t reached,
                       std::vector<Call> const& calls, std::size_t from, LastWrites const& lastFrom)
{
    // A negative count means the buffers were not read.
    if (event.pendingC < 0 || event.pendingCout < 0) {
        return;
    }
    std::array<std::size_t, 3> pending{0, static_cast<std::size_t>(event.pendingC),
                                       static_cast<std::size_t>(event.pendingCout)};
    std::size_t at = reached;
    auto const write =
        std::find_if(calls.begin() + static_cast<long>(from), calls.end(),
                     [](Call const& call) { return call.kind == Call::Kind::Write; });
    if (write != calls.end()) {
        if (write->source < 0 || write->source >= static_cast<int>(pending.size())) {
            return;
        }
        auto& held = pending.at(static_cast<std::size_t>(write->source));
        if (!write->other && write->source != probe::fromElsewhere) {
            // With 100 bytes reached, 30 held and a write of 20, the event lands at 120. The
            // buffer then counts as empty, so none of its bytes are told apart below.
            at += std::min(held, write->size);
            held = 0;
        }
    }
    happening.at = at;
    // The cap keeps a huge count from spilling into the flag bits.
    std::size_t const apart = std::min<std::size_t>(pending[1] + pending[2], apartBytes);
    happening.apart = static_cast<std::uint32_t>(apart) | (pending[1] > 0 ? apartInC : 0U) |
                      (pending[2] > 0 ? apartInCout : 0U);
    bool later = false;
    for (std::size_t buffer = 1; buffer < pending.size(); ++buffer) {
        // With `from` 4, a last write at 6 comes later, one at 2 does not. One such buffer is
        // enough to withhold apartNever.
        later = later || (pending.at(buffer) > 0 && lastFrom.at(buffer) >= static_cast<long>(from));
    }
    if (apart > 0 && !later) {
        happening.apart |= apartNever;
    }
}

std::string apartSaid(std::uint32_t apart)
{
    std::size_t const bytes = apart & apartBytes;
    if (bytes == 0) {
        return {};
    }
    bool const inC = (apart & apartInC) != 0;
    bool const inCout = (apart & apartInCout) != 0;
    return ", with " + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes") +
           " printed before it still in " +
           (inC && inCout ? "C stdio's buffer and std::cout's"
            : inC         ? "C stdio's buffer"
                          : "std::cout's buffer") +
           ((apart & apartNever) != 0 ? ", never written" : ", which reach the output later");
}
