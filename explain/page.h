// explain's view of a run for a slide, a handout or a course's notes: one self-contained HTML
// page, with the program's source beside the transcript and a predict-then-reveal mode, or
// Markdown, with the transcript in a fenced block and the marks as a table.
#pragma once

#include "model.h"

#include <iosfwd>
#include <string>
#include <vector>

// The page loads nothing from elsewhere: its style and its script are in it.
void writeHtml(std::ostream& out, Explained const& page);
void writeMarkdown(std::ostream& out, Explained const& page);

// A compare of two runs for a page or notes: its lines as the text view has them, each after
// its sign ("-", "+" or a blank), the rows and marks of both runs.
void writeHtml(std::ostream& out, Compared const& page);
void writeMarkdown(std::ostream& out, Compared const& page);
