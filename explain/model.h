// explain's model of a run: all that it says of one, and nothing of how that is shown. One
// pipeline makes it (explained.cpp); each view (text, Markdown, page and JSON) reads only it.
#pragma once

#include "marks.h"
#include "steps.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// What a run came to in all: its bytes, writes and reads, and its allocations where the probe
// counted them, each counting what explain left out too; `said` is the line every view shows.
struct Totals {
    std::size_t bytes = 0;
    std::size_t writes = 0;
    std::size_t reads = 0;
    bool ownOperators = false; // the program counts its allocations itself
    bool allocationsKnown = false;
    bool complete = false; // the probe's count at exit: else as far as it saw, when the run ended
    long allocations = 0;
    long mostLive = 0;
    long liveAtEnd = 0;
    long releasedAfter = 0; // after the count at exit, as a global container's
    long allocatedAfter = 0;
    std::string said;
};

// How the run ended: its status, or the signal that ended it, or the time limit.
struct Ended {
    int exitCode = 0;
    int signal = 0;
    bool timedOut = false;
    bool interrupted = false;
};

// One entry of a run's timeline, in the order in which every list of it shows them: bytes
// [from, to) of the transcript, a mark (or a fold of many) or a step (or a fold of a loop's).
struct Entry {
    enum class Kind { Rows, Mark, Step };
    Kind kind = Kind::Rows;
    std::size_t from = 0;
    std::size_t to = 0;
    std::size_t index = 0; // into the marks or into the listed steps
};

struct Explained {
    std::string program;             // "keyorder", or the name of a file's program
    std::string title;               // "explain keyorder"
    std::string heading;             // the first line of the text view
    std::string leftOut;             // what explain could not see of the run, or empty
    std::vector<std::string> notes;  // why no step is shown, or where steps were cut, and more
    std::string transcript;          // the output, as far as explain shows it
    std::string cut;                 // where the output was cut, or empty
    std::vector<std::string> ending; // how the run ended, where not as a program ends: none
    std::vector<Mark> marks;
    std::vector<Step> steps;  // every step, as a step-through goes through them
    std::vector<Step> listed; // the steps as a list shows them: a loop's later passes folded
    std::vector<Entry> timeline;
    bool foldRows = false; // a line that comes again and again is folded, as an endless loop's
    Totals totals;
    Ended ended;
    std::string legend;
    std::string source; // the program's main source file, or empty where it is not known
};

// Two runs side by side, as a diff shows two texts: one line of the compare, a row of output or
// a mark, of both runs (a blank sign) or of one alone ('-' the first, '+' the second).
struct Aligned {
    char sign = ' ';
    std::size_t run = 0; // whose row or mark it is: the first's where both have it
    bool row = false;    // a row, bytes [from, to) of that run's transcript; else a mark
    std::size_t from = 0;
    std::size_t to = 0;
    std::size_t mark = 0;                 // into that run's marks
    std::optional<std::size_t> movedFrom; // a mark of one run that the other made elsewhere:
    std::optional<std::size_t> movedTo;   // the byte of the other's
};

// A step of a compare: one that both runs took (the same function at a line of the same text), or
// one of a single run; what it made, changed or hides, each with its sign where the runs differ.
struct AlignedStep {
    char sign = ' ';
    std::optional<std::size_t> first; // into each run's listed steps
    std::optional<std::size_t> second;
    struct Change {
        char sign = ' ';
        std::string said;
    };
    std::vector<Change> changes;
};

struct Compared {
    std::string title;   // "explain --compare before after"
    std::string heading; // what the signs mean
    std::array<std::string, 2> names;
    std::vector<std::string> notes; // what explain could not see of either run, each named
    std::array<std::string, 2> transcripts;
    std::array<std::vector<Mark>, 2> marks;
    std::vector<Aligned> lines;
    std::array<std::vector<std::string>, 2> endings;
    std::array<Totals, 2> totals;
    std::array<Ended, 2> ended;
    // With --steps: each run's steps as a list shows them, and the two aligned.
    bool stepped = false;
    std::array<std::vector<Step>, 2> steps;
    std::vector<AlignedStep> stepLines;
};
