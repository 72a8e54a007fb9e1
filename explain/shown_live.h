// A run that a person types for, at a terminal, shown as it runs: the program's output reaches
// the screen as it writes it, as in a run by hand, while explain records it all as ever, and a
// line tells the live run from the view that follows it.
#pragma once

#include "harness.h"

#include <string>

// Where a run whose input is typed is shown as it runs: explain's standard output where it is a
// terminal, else its standard error where that is one; -1 where explain's standard input is no
// terminal, or where nobody would see it.
int liveScreen();

// The line that ends the live run of `name` on `screen`, on a line of its own: how it ended.
void endLive(int screen, std::string const& name, harness::Outcome const& run);
