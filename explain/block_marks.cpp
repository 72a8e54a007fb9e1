#include "block_marks.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace {

// The allocation and release marks made between two steps, as counted by the events before
// each: `events` [from, to).
struct Between {
    std::vector<std::size_t> allocations; // the marks, of each size
    std::map<std::size_t, std::size_t> bySize;
    bool releases = false;
    bool folded = false; // a fold of a loop's marks falls here: its marks are not told apart
};

// The marks come in the order of their events, each after those of the one before: those of
// [from, to) begin at the first mark after `from` events, or at a fold that began before.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a range of events, from and to, in order
Between between(std::vector<Mark> const& marks, std::size_t from, std::size_t to)
{
    Between found;
    auto const first = std::lower_bound(
        marks.begin(), marks.end(), from,
        [](Mark const& mark, std::size_t events) { return mark.eventsBefore < events; });
    std::size_t m = static_cast<std::size_t>(first - marks.begin());
    if (m > 0 && marks[m - 1].fold) {
        --m;
    }
    for (; m < marks.size() && marks[m].eventsBefore < to; ++m) {
        Mark const& mark = marks[m];
        if (mark.fold) {
            auto const& kinds = mark.fold->kinds;
            std::size_t const events =
                kinds.at(static_cast<std::size_t>(Happening::Kind::Allocation)) +
                kinds.at(static_cast<std::size_t>(Happening::Kind::Release));
            found.folded = found.folded || (events > 0 && from < mark.eventsBefore + events);
        } else if (mark.eventsBefore < from) {
            continue;
        } else if (mark.kind == Happening::Kind::Release) {
            found.releases = true;
        } else if (mark.kind == Happening::Kind::Allocation) {
            found.allocations.push_back(m);
            ++found.bySize[mark.size];
        }
    }
    return found;
}

// What is known of a block reached at one step and the steps before it: whether it may be one
// made since at its address, and else its mark or that it was made before any step.
struct Known {
    bool remade = false;
    std::optional<std::size_t> mark;
    bool beforeSteps = false;
};

// The mark of the allocation of a block of `bytes` first reached after the marks `made`.
std::optional<std::size_t> madeBy(std::vector<Mark> const& marks, Between const& made,
                                  std::size_t bytes)
{
    auto const sized = made.bySize.find(bytes);
    if (made.folded || sized == made.bySize.end() || sized->second != 1) {
        return std::nullopt;
    }
    for (std::size_t const m : made.allocations) {
        if (marks[m].size == bytes) {
            return m;
        }
    }
    return std::nullopt;
}

} // namespace

void markBlocks(std::vector<Mark> const& marks, std::vector<Step>& steps)
{
    std::map<std::pair<std::string, std::size_t>, Known> reached; // by address and bytes
    for (std::size_t s = 0; s < steps.size(); ++s) {
        Between const made =
            s == 0 ? Between() : between(marks, steps[s - 1].eventsBefore, steps[s].eventsBefore);
        std::map<std::pair<std::string, std::size_t>, Known> now;
        for (StepBlock& block : steps[s].heap) {
            if (!block.live) {
                continue;
            }
            auto const key = std::make_pair(block.address, block.bytes);
            Known known;
            auto const before = reached.find(key);
            if (before == reached.end()) {
                known.beforeSteps = s == 0;
                known.mark = s == 0 ? std::nullopt : madeBy(marks, made, block.bytes);
            } else if (made.folded || (made.releases && made.bySize.count(block.bytes) != 0)) {
                known.remade = true;
            } else {
                known = before->second;
            }
            block.mark = known.mark;
            block.beforeSteps = known.beforeSteps;
            now[key] = known;
        }
        reached = std::move(now);
    }
}
