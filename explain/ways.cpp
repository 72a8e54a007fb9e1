#include "ways.h"

#include <cstddef>

namespace {

std::string const linesLeftOut = "causes and source lines left out: ";

// Whether this machine can watch a run so.
bool can(Rung const& rung, Abilities const& here)
{
    return (!rung.needsProbe || (!here.emulated && here.randomised)) &&
           (!rung.needsStrace || here.strace) &&
           (!rung.needsStacks || (!here.emulated && !here.addr2line.empty()));
}

// What `rung` sees here, and what it leaves out: where `straceFailed`, strace could not trace
// the run in full in the way before it, and no stack is resolved.
Sight sightOf(Rung const& rung, Abilities const& here, bool straceFailed)
{
    std::string const incomplete = "strace did not trace every write";
    switch (rung.way) {
    case Way::Probe:
        return {rung.way, here.addr2line,
                here.addr2line.empty() ? linesLeftOut + here.noAddr2line : ""};
    case Way::Stacks:
        return {rung.way, here.addr2line, ""};
    case Way::Calls:
        if (straceFailed) {
            return {rung.way, "", linesLeftOut + incomplete};
        }
        if (here.addr2line.empty()) {
            return {rung.way, "", linesLeftOut + here.noAddr2line};
        }
        // Where strace could give stacks but for the emulator: the probe's stacks are the
        // program's own under an emulator too, so only the calls lack them.
        return {rung.way, here.addr2line,
                "causes and source lines of writes and reads left out: strace sees the "
                "emulator's stacks"};
    case Way::Nothing:
        return {
            rung.way, "",
            "reads, " + linesLeftOut +
                (straceFailed ? incomplete : "strace is not on the PATH (Debian package strace)")};
    }
    return {};
}

// Where `way` stands in the ladder.
std::size_t rankOf(Way way)
{
    std::size_t rank = 0;
    while (rank < ladder.size() && ladder.at(rank).way != way) {
        ++rank;
    }
    return rank;
}

// The first way from the `from`th on that this machine can do, or the ladder's size: none.
std::size_t firstThatCan(std::size_t from, Abilities const& here)
{
    while (from < ladder.size() && !can(ladder.at(from), here)) {
        ++from;
    }
    return from;
}

} // namespace

Rung const& rungOf(Way way)
{
    return ladder.at(rankOf(way));
}

Sight firstSight(Abilities const& here)
{
    // The last way needs nothing of the machine: there is always one.
    return sightOf(ladder.at(firstThatCan(0, here)), here, false);
}

std::optional<Again> nextSight(Sight const& failed, bool terminal, Abilities const& here)
{
    Rung const& before = rungOf(failed.way);
    bool const underStrace = before.trace != harness::Trace::None;
    std::size_t const rank = firstThatCan(rankOf(failed.way) + 1, here);
    if (rank == ladder.size()) {
        return std::nullopt;
    }
    Rung const& next = ladder.at(rank);
    if (terminal && underStrace && !next.afterStraceOnTerminal) {
        return std::nullopt;
    }
    std::string how = next.again;
    if (before.trace == harness::Trace::Stacks && next.trace == harness::Trace::Calls) {
        how += " without stacks";
    }
    return Again{sightOf(next, here, underStrace), how};
}
