// Where an allocation or a release stands in the output once the buffers of standard output are
// taken into account: C stdio's, and std::cout's own where it has one apart from C's, as the
// probe read them at the event and at each write.
#pragma once

#include "harness.h"
#include "marks.h"
#include "trace.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The bits of Happening::apart.
constexpr std::uint32_t apartInC = 1U << 31;    // some in C stdio's buffer
constexpr std::uint32_t apartInCout = 1U << 30; // some in std::cout's own
constexpr std::uint32_t apartNever = 1U << 29;  // no write empties those buffers after it
constexpr std::uint32_t apartBytes = apartNever - 1;

// For each buffer that a write may come from (probe_report.h's fromElsewhere...), the index of
// the last of `calls` that writes from it, or -1: none.
using LastWrites = std::array<long, 3>;
LastWrites lastWritesOf(std::vector<Call> const& calls);

// Places `happening`, made of `event`, after the bytes written by then, `reached`, and the bytes
// that the program had printed by then into the buffer that the next write empties, the first
// of `calls` from `from` on; never past that write, so that the marks keep the order of the
// output. What another buffer holds is told apart in its `apart`, with whether a write empties
// that buffer later. Where the probe could not read the buffers, or did not tell the writes'
// own, `happening` stays where the probe's count of the output put it.
void placeAmongBuffers(Happening& happening, harness::ProbeEvent const& event, std::size_t reached,
                       std::vector<Call> const& calls, std::size_t from,
                       LastWrites const& lastFrom);

// What a mark says of the bytes that `apart` tells apart, after what happened; empty for none.
std::string apartSaid(std::uint32_t apart);
