// What explain says of a run, the same on every view: its heading, what it could not see, the
// output that it shows and where it cut it, how the run ended and its totals.
#pragma once

#include "model.h"
#include "request.h"
#include "run.h"

#include <cstddef>
#include <string>
#include <vector>

// The first line of explain's view of a run; a page's has no rows to name.
std::string heading(Request const& request, Target const& target);

// What explain could not see of a run, said once; empty where it saw all.
std::string unseenOf(Measured const& measured);

// The output that explain shows of a run: all that it kept, or where the run made more marks
// than explain shows, the output up to the last of those it shows.
std::string shownOf(Measured const& measured);

// What explain says of the output and the marks that it leaves out, or empty.
std::string cutOf(Measured const& measured, Target const& target, std::size_t shown);

// How the run ended, where it did not end as a program ends: stopped at the time limit, ended by
// a signal, or by a call that flushes nothing; where the probe saw it, at its line, and then the
// bytes that were still in its buffer, never written. None for a run that ended by exit.
std::vector<std::string> endingOf(Measured const& measured, Request const& request);

// The totals of a run: bytes, writes, reads where it made any and, where the probe gave them,
// allocations; each counts what explain left out too.
Totals totalsOf(Measured const& measured);

// What every symbol and word of explain's output means, for --help and for a page.
std::string legend();

// Whether the text view is dimmed: on a terminal, unless NO_COLOR is set to anything but nothing.
bool dimmed();
