// explain's view of a run: the transcript in rows of text, with a mark at the byte of each
// write, allocation and release, in the order in which they happened.
#pragma once

#include "harness.h"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

struct Mark {
    std::size_t at; // the byte of the transcript where it happened
    std::string text;
};

// The marks in the order in which things happened. A write came before an event exactly when
// it had reached standard output by then; events of one kind and size with nothing between
// them at the same byte fold into one mark.
std::vector<Mark> marksOf(std::vector<std::string> const& writes,
                          std::vector<harness::ProbeEvent> const& events);

// Writes the transcript with its marks, each mark dimmed where `dim` says. A text row shows a
// line end as $, so trailing blanks show, and a row that stops before its line ends (at a mark,
// or at 100 columns) ends in a backslash.
void show(std::ostream& out, std::string const& transcript, std::vector<Mark> const& marks,
          bool dim);
