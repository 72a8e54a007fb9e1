// explain --json: its model of a run as JSON Lines, for a course's tools, an editor or a
// notebook: a first line that says what it is, then one line for each row, mark, fold and step
// in the order in which they came, then one for how the run ended and its totals. docs/json.md
// says what each field means; the version changes when a field's meaning does.
#pragma once

#include "model.h"

#include <iosfwd>

inline constexpr int jsonVersion = 1;

void writeJson(std::ostream& out, Explained const& run);
void writeJson(std::ostream& out, Compared const& compared);
