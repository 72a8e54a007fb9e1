// What this machine lets explain do in watching a run: catch its calls with the probe, trace
// them with strace, and name their source lines with addr2line.
#pragma once

#include <string>

struct Abilities {
    bool emulated = false;   // the programs run under an emulator, which strace sees in their place
    bool randomised = false; // each program gets addresses of its own, as the probe needs
    bool strace = false;     // strace is on the PATH
    std::string addr2line;   // the path of addr2line, or empty where it is not on the PATH
    std::string noAddr2line; // why no source line is named where it is not
};

// What this machine can do, as found now.
Abilities abilitiesHere();
