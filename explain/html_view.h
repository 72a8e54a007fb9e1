// explain's view of a run for a slide, a handout or a lab: one self-contained HTML page, with
// the program's source beside the transcript, a predict-then-reveal mode and, with --steps, a
// step-through that draws each frame and the heap.
#pragma once

#include "model.h"

#include <iosfwd>

// The page loads nothing from elsewhere: its style and its script are in it.
void writeHtml(std::ostream& out, Explained const& page);

// A compare of two runs as a page: its lines as the text view has them, each coloured by its
// sign ("-", "+" or a blank), the rows and marks of both runs.
void writeHtml(std::ostream& out, Compared const& page);
