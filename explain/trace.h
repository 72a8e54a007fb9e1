// What strace logged of a run: its writes to standard output, its reads of standard input and
// the probe's report lines, in the order in which they were made, each with the frames of its
// stack where strace could give them, the program's own resolved to their source lines.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct Frame {
    std::string function; // demangled, as the debug information or the symbol table names it
    std::string file;     // the source file, or empty where there is no debug information
    int line = 0;
    bool own = false; // a frame of the program's own source, not of a library's
};

struct Call {
    enum class Kind { Write, Read, Report };
    Kind kind = Kind::Write;
    std::size_t size = 0;      // what it wrote or read
    std::vector<Frame> frames; // innermost first; empty without stacks
};

struct Traced {
    std::vector<Call> calls;
    std::string unresolved; // why the program's frames have no source lines, or empty
};

// The calls in `log`, strace's log of `program` (the path it ran). `addr2line` is the path of
// the tool that resolves the program's frames, or empty for none.
Traced callsOf(std::string const& log, std::string const& program, std::string const& addr2line);
