#include "ways.h"

#include <algorithm>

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

} // namespace

Rung const& rungOf(Way way)
{
    return *std::find_if(ladder.begin(), ladder.end(),
                         [&](Rung const& rung) { return rung.way == way; });
}

Sight firstSight(Abilities const& here)
{
    auto const first = std::find_if(ladder.begin(), ladder.end(),
                                    [&](Rung const& rung) { return can(rung, here); });
    return sightOf(*first, here, false);
}

std::optional<Again> nextSight(Sight const& failed, bool terminal, Abilities const& here)
{
    Rung const& before = rungOf(failed.way);
    bool const underStrace = before.trace != harness::Trace::None;
    auto const after = std::find_if(ladder.begin(), ladder.end(),
                                    [&](Rung const& rung) { return rung.way == failed.way; }) +
                       1;
    auto const next =
        std::find_if(after, ladder.end(), [&](Rung const& rung) { return can(rung, here); });
    if (next == ladder.end() || (terminal && underStrace && !next->afterStraceOnTerminal)) {
        return std::nullopt;
    }
    std::string how = next->again;
    if (before.trace == harness::Trace::Stacks && next->trace != harness::Trace::Stacks &&
        next->trace != harness::Trace::None) {
        how += " without stacks";
    }
    return Again{sightOf(*next, here, underStrace), how};
}
