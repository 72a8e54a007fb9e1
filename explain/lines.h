// A run's marks, steps and compare as lines of text, as the text view shows them and as a
// compare's page and notes quote them: each line without its sign, at most 100 columns wide.
#pragma once

#include "model.h"

#include <iosfwd>
#include <string>
#include <vector>

// A mark's lines: where it is and what happened, then its cause, its place and its source line
// on the same line while they fit, else each on a line of its own; a fold's words.
std::vector<std::string> linesOf(Mark const& mark);

// A step's lines: where it is and its source line, then each thing it made, changed or hides.
std::vector<std::string> linesOf(Step const& step);

// Writes a compare's rows and marks, each after its sign, dimmed where `dim` says, and then how
// each run ended where it did not end as a program ends.
void showCompared(std::ostream& out, Compared const& compared, bool dim);

// A compare's rows, marks and endings as showCompared writes them, undimmed, a line each.
std::vector<std::string> comparedLines(Compared const& compared);

// A compare's totals: once where both runs have the same, else each after its sign and name.
std::vector<std::string> totalsOf(Compared const& compared);
