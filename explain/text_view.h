// explain's text view: the heading, the transcript in rows with each mark and step at its byte,
// how the run ended and its totals; dimmed on a terminal.
#pragma once

#include "model.h"

#include <iosfwd>

void writeText(std::ostream& out, Explained const& run, bool dim);
void writeText(std::ostream& out, Compared const& compared, bool dim);
