// explain's view of a run for a course's notes: Markdown, with the transcript in a fenced block,
// the marks as a table and, with --steps, the steps as another.
#pragma once

#include "model.h"

#include <iosfwd>

void writeMarkdown(std::ostream& out, Explained const& page);

// A compare of two runs as a fenced diff block, its lines as the text view has them.
void writeMarkdown(std::ostream& out, Compared const& page);
