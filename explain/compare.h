// Two runs side by side, as a diff shows two texts: their outputs aligned row by row, and each
// row's marks matched by what they are, not by the byte where they fell.
#pragma once

#include "marks.h"
#include "model.h"
#include "steps.h"

#include <string>
#include <vector>

// The rows of `first` and `second` once where both runs have them and with '-' or '+' where only
// the first or the second has them, each followed by the marks that came with it: a mark that
// both runs made there (alike in kind, size, cause, operation and source text) once, one of a
// single run with its sign. A mark that one run made at another row than the other is said to
// have moved, with the byte it moved from or to.
std::vector<Aligned> alignedOf(std::string const& first, std::vector<Mark> const& firstMarks,
                               std::string const& second, std::vector<Mark> const& secondMarks);

// The steps of two runs aligned as their rows are: a step that both took (in the same function,
// at a line of the same text) once, with what it did in each run matched in turn, and a step of
// one run alone with its sign.
std::vector<AlignedStep> alignedStepsOf(std::vector<Step> const& first,
                                        std::vector<Step> const& second);
