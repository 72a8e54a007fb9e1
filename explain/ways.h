// The ways to watch a run, from the one that sees most to the one that sees least, and the one
// decision of which to watch it with: the first that this machine can do, and where a way could
// not see a run in full, the next one after it that it can do.
#pragma once

#include "abilities.h"
#include "harness.h"

#include <array>
#include <optional>
#include <string>

// The probe catches the calls inside the program; else strace traces them, with their stacks or
// without; else nothing sees them but the output itself.
enum class Way { Probe, Stacks, Calls, Nothing };

// A way, as a row of the ladder: what strace records of a run watched so, whether the probe
// catches its calls, what it needs of the machine, how the heading says a run of it that follows
// another's (" without stacks" is added where the one before had strace's stacks), and whether
// it follows a way under strace for a run on a terminal, whose writes strace cuts: where strace
// could not trace a run, a way that needs it to cut a terminal's writes fares no better.
struct Rung {
    Way way;
    harness::Trace trace;
    bool caught;
    bool needsProbe;  // programs run natively, with addresses of their own
    bool needsStrace; // strace on the PATH
    bool needsStacks; // addr2line, and stacks that are the program's own, not an emulator's
    char const* again;
    bool afterStraceOnTerminal;
};

inline constexpr std::array<Rung, 4> ladder = {{
    {Way::Probe, harness::Trace::None, true, true, false, false, "", true},
    {Way::Stacks, harness::Trace::Stacks, false, false, true, true, " under strace", true},
    {Way::Calls, harness::Trace::Calls, false, false, true, false, " under strace", true},
    {Way::Nothing, harness::Trace::None, false, false, false, false, " without strace", false},
}};

// The row of `way` in the ladder.
Rung const& rungOf(Way way);

// How far a way sees into a run here: the way, the addr2line that names the lines of the
// stacks it has, or none, and, said once in the heading, what it leaves out.
struct Sight {
    Way way = Way::Probe;
    std::string addr2line;
    std::string leftOut;
};

// The way that a run is watched with first here.
Sight firstSight(Abilities const& here);

// What a way could not see of a run: why, as the heading says it.
struct Unseen {
    std::string why;
};

// The way to watch a run again where `failed` could not see it in full, with how the heading
// says that run; none where there is no other.
struct Again {
    Sight sight;
    std::string how;
};
std::optional<Again> nextSight(Sight const& failed, bool terminal, Abilities const& here);
