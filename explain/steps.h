// explain --steps: the steps of a run of the program's own source, each with the line, the
// function (with its template arguments) and what the step made, changed or hides, read by a
// debugger (GDB) from a run of its own, and placed between the rows of output at the byte that
// the output had reached.
#pragma once

#include "marks.h"
#include "request.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A variable of a frame at a step, as the page draws it: where it lives and, for a reference or
// a pointer, where what it refers to lives, for a smart pointer what it owns and for a vector
// its buffer (addresses in hexadecimal, empty where it has none).
struct StepVariable {
    std::string name;
    std::string kind; // "parameter", "local", "static" or "global"
    std::string value;
    std::string address;
    std::string target;
    bool hidden = false; // an inner variable of its name hides it
    std::string link;    // "owns" its heap block, "dangles" where that was released, or none
    struct Element {
        std::string index; // "[0]", or a map's ["key"]
        std::string value;
        std::string address;
    };
    std::vector<Element> elements; // a container's, the first of them
};

// A frame of the program's own at a step: its function, empty for the file's globals.
struct StepFrame {
    std::string function;
    std::vector<StepVariable> variables;
};

// A block of the heap at a step that the program's own variables reach, as read there: its
// address (hexadecimal), its bytes and type; its value, or for a struct its members and for a
// vector's buffer its elements, with the slots of its capacity; or gone, released by then.
struct StepBlock {
    std::string address;
    std::size_t bytes = 0;
    std::string type;
    std::string value;
    std::size_t size = 0;  // a buffer's elements
    std::size_t slots = 0; // and its capacity, in elements; 0 for any other block
    bool live = true;
    // The run's mark of the allocation that made it, where one is found; and whether the first
    // step already reached it, so that it was made before any step.
    std::optional<std::size_t> mark = {};
    bool beforeSteps = false;
    struct Part {
        std::string label; // "[0]", or a member's name
        std::string value;
        std::string address;
        std::string target; // a pointer member's, where it points to a struct
    };
    std::vector<Part> parts;
};

struct Step {
    std::size_t at = 0;           // the bytes that the program had written, buffered or not
    std::size_t eventsBefore = 0; // the allocations and releases that came before it
    std::string file;             // its source file, whole
    int line = 0;
    std::string function;
    std::string text; // its line's source text, trimmed, or empty where it is not known
    std::vector<std::string> changes; // what it made, changed or hides, in a learner's words
    std::vector<StepFrame> frames;    // where asked for: the state before it, outermost first
    std::vector<StepBlock> heap;      // and the heap blocks that the frames' variables reach
    std::size_t number = 0;           // its place among the run's steps, from 1
    // For a call of a function that has called itself: how deep the call is among those of its
    // function, from 1, and its parameters, each a name and its value; 0 and none for any other.
    std::size_t depth = 0;
    std::vector<std::pair<std::string, std::string>> arguments = {};
    // For the fold of a loop's later passes: its words; the changes are those of its last step.
    std::string fold = {};
    // And the passes that it stands for, their steps, and the lines of one pass, once each.
    std::size_t foldPasses = 0;
    std::size_t foldSteps = 0;
    std::vector<int> foldLines = {};
};

struct Stepped {
    std::vector<Step> steps;
    std::string unseen; // why no step is shown, or where they were cut; empty where all are
    std::vector<std::string> notes; // what the steps could not show, said once each
    bool ran = false;               // the program ran once more for them, under the debugger
};

// How a run is stepped: how many steps it shows at most, whether each step has the state of
// every frame, and how long the run under the debugger may take.
struct Stepping {
    std::size_t atMost = 0;
    bool state = false;
    double seconds = 0;
    int cancel = -1;
};

// The steps of a run of `stepped`, the build of `target` for a debugger, given the input in the
// file `input` (or none where it is empty); `output` is what the program's first run wrote,
// which the run under the debugger must write too.
Stepped stepsOf(Target const& target, std::string const& stepped, std::string const& input,
                std::string const& output, Stepping const& stepping);

// Where a step is: "scopetour.cpp:22 in main".
std::string placeOf(Step const& step);

// For each of `marks`, how many steps come before it: each step at its byte, after the marks
// before it, and each mark at the same byte after the step of its own line.
std::vector<std::size_t> stepsBefore(std::vector<Mark> const& marks,
                                     std::vector<Step> const& steps);

// The steps as a view lists them: a loop's first passes, then one fold for the passes alike to
// them, each the same lines of the same functions in turn.
std::vector<Step> foldedSteps(std::vector<Step> steps);

// The counts of allocations and releases before each of `steps`, in order, once each: where a
// mark of many allocations must end, so that each stands under the step that made it.
std::vector<std::size_t> eventsAtSteps(std::vector<Step> const& steps);
