// explain's view of a run for a slide, a handout or a course's notes: one self-contained HTML
// page, with the program's source beside the transcript and a predict-then-reveal mode, or
// Markdown, with the transcript in a fenced block and the marks as a table.
#pragma once

#include "marks.h"
#include "steps.h"

#include <iosfwd>
#include <string>
#include <vector>

struct Page {
    std::string title;               // "explain keyorder"
    std::string heading;             // explain's heading line, as its text view has it
    std::string leftOut;             // what explain could not see of the run, or empty
    std::string transcript;          // the output, as far as explain shows it
    std::string cut;                 // where the output was cut, or empty
    std::vector<std::string> ending; // how the run ended, where not as a program ends: none
    std::vector<Mark> marks;
    std::string totals;
    std::string legend;
    std::string source; // the program's main source file, or empty where it is not known
    // With --steps: the steps, how many of them come before each mark, and why none are shown
    // or where they were cut, and what they could not show.
    std::vector<Step> steps = {};
    std::vector<std::size_t> stepsBefore = {};
    std::vector<std::string> stepsLeftOut = {};
};

// The page loads nothing from elsewhere: its style and its script are in it.
void writeHtml(std::ostream& out, Page const& page);
void writeMarkdown(std::ostream& out, Page const& page);

// A compare of two runs for a page or notes: its lines as the text view has them, each after
// its sign ("-", "+" or a blank), the rows and marks of both runs.
struct ComparedPage {
    std::string title;               // "explain --compare before after"
    std::string heading;             // what the signs mean
    std::vector<std::string> notes;  // what explain could not see of either run
    std::vector<std::string> lines;  // the rows and marks, each with its sign first
    std::vector<std::string> totals; // of both runs, or of each with its sign
};

void writeHtml(std::ostream& out, ComparedPage const& page);
void writeMarkdown(std::ostream& out, ComparedPage const& page);
