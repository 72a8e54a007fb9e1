// explain --steps: the steps of a run of the program's own source, each with the line, the
// function (with its template arguments) and what the step made, changed or hides, read by a
// debugger (GDB) from a run of its own, and placed between the rows of output at the byte that
// the output had reached.
#pragma once

#include "marks.h"
#include "request.h"

#include <cstddef>
#include <string>
#include <vector>

struct Step {
    std::size_t at = 0;           // the bytes that the program had written, buffered or not
    std::size_t eventsBefore = 0; // the allocations and releases that came before it
    std::string file;             // its source file, whole
    int line = 0;
    std::string function;
    std::vector<std::string> changes; // what it made, changed or hides, in a learner's words
};

struct Stepped {
    std::vector<Step> steps;
    std::string unseen; // why no step is shown, or where they were cut; empty where all are
    bool ran = false;   // the program ran once more for them, under the debugger
};

// How many steps a run shows at most: a learner's program whole, and a loop's first passes.
inline constexpr std::size_t stepsAtMost = 2000;

// The steps of a run of `stepped`, the build of `target` for a debugger, given the input in the
// file `input` (or none where it is empty); `output` is what the program's first run wrote,
// which the run under the debugger must write too.
Stepped stepsOf(Target const& target, std::string const& stepped, std::string const& input,
                std::string const& output, double seconds, int cancel);

// `marks` with the steps among them: each at its byte, after the marks before it, and each
// mark at the same byte after the step of its own line.
std::vector<Mark> withSteps(std::vector<Mark> marks, std::vector<Step> const& steps);
