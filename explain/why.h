// What the stack of a write, a read, an allocation or a release says about it, in words that a
// learner knows: why a write happened, which operation of the standard library allocated or
// released, and which line of the program's own source led to it.
#pragma once

#include "trace.h"

#include <string>
#include <string_view>
#include <vector>

struct Reason {
    std::string why;   // a write's cause, or the operation behind an allocation; may be empty
    std::string where; // as "keyorder.cpp:20 in show, called from 46"; empty where unknown
    std::string text;  // the text of that line, trimmed; empty where unknown
    // The same place for a page that shows the source: the file and line of the program's own
    // innermost frame, and of the call that led there where that is another function; a line
    // of 0 where unknown.
    std::string file;
    int line = 0;
    std::string callerFile;
    int callerLine = 0;
};

// The text of line `line` of `file`, trimmed, or empty where there is none; files are read once.
std::string lineText(std::string const& file, int line);

// How the buffer that a write came from was set, as the probe read it as the write was made
// (probe_report.h): `source`, the buffer, and `buffering`, C stdio's mode with std::cout's
// unitbuf; or unknown, where the probe did not see the write.
struct Buffering {
    int source = -1; // -1: unknown
    int buffering = 0;
};
// A write of `bytes` to standard output, made from `frames` out of `buffer`; `terminal` says
// that standard output was one.
Reason ofWrite(std::vector<Frame> const& frames, std::string_view bytes, bool terminal,
               Buffering buffer = {});
// A read of standard input, or the report of an allocation or a release (the probe's own frames
// are passed over).
Reason ofRead(std::vector<Frame> const& frames);
// Where a run ended without its end: the place of the fault, the abort or the _exit; and for an
// abort by std::terminate, why "thrown" where a throw that nothing caught is on the stack, or
// "noexcept" where an exception left a noexcept function.
Reason ofEnding(std::vector<Frame> const& frames);
Reason ofEvent(std::vector<Frame> const& frames);

// Where in a function's name the lambda that it is part of begins ("::{lambda(" or
// "::'lambda"), or npos where it is none.
std::size_t lambdaIn(std::string_view function);

// A function's name without its return type, template arguments and parameters, and without the
// standard libraries' inline namespaces: "std::map::insert", "CheckedReads::read".
std::string shortName(std::string_view function);
