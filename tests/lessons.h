// The figures that are each program's lesson, its flush points and its copies, kept in
// tests/data/NAME.lesson, and the steps of explain --steps that are its lesson, kept in
// tests/data/NAME.steps: the tests read them, and tests/pin writes them from the build.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A program as the build made it: where its builds are, and what it reads.
struct Build {
    char const* name;
    char const* path;
    char const* probed;          // its probed build, linked with the allocation probe
    char const* mallocFailBuild; // its build with the malloc failer, or nullptr: none here
    char const* input;           // the file of its sample standard input, or nullptr: it reads none
};

namespace lessons {

struct Lesson {
    std::vector<std::string> comments; // the lines starting with #, kept as they are
    // How each write(2) of standard output ends, in order, when standard output is not a
    // terminal: std::endl and the tie that flushes a prompt before a read each make one. What
    // the script leaves unflushed after the last of them is one more, the flush at the end.
    std::vector<std::string> writeEndings;
    // Allocations in all, and the most live at once; -1 where the library's own work decides.
    long allocations = 0;
    long mostLive = 0;
};

// The lesson in the file at `path`; throws std::runtime_error when it cannot be read.
Lesson read(std::string const& path);
// The lesson as its file holds it.
std::string text(Lesson const& lesson);

// A step in explain's text view with --steps: its line without its sign ("> scopetour.cpp:22 in
// main: int x = 7;", or a fold's "> ... and N more passes"), what it made, changed or hides, the
// output shown before it, as its rows show it ($ at a line's end), and the marks before it.
struct StepShown {
    std::string line;
    std::vector<std::string> changes;
    std::string before;
    std::size_t marksBefore = 0;
};
std::vector<StepShown> stepsIn(std::string const& view);

// Where a step's line is: "squarecall.cpp:20 in main" of "> squarecall.cpp:20 in main:
// squareByReference(z);".
std::string placeOf(std::string const& line);

// The steps that are a program's lesson, kept in tests/data/NAME.steps as explain's text view
// shows them, each step's line and what it made, changed or hides, with the comments (lines of
// # or blank) kept. A step stands for the first step of the run at its place.
struct StepsLesson {
    std::vector<std::string> comments;
    std::vector<StepShown> steps;
};
// The steps lesson in the file at `path`; throws std::runtime_error when it cannot be read.
StepsLesson readSteps(std::string const& path);
// The steps lesson as its file holds it.
std::string stepsText(StepsLesson const& lesson);
// The steps of `view` that stand at the places of `lesson`'s, each the first at its place, or
// one with no line where the view has none there.
std::vector<StepShown> stepsAtPlaces(StepsLesson const& lesson, std::string const& view);

// A step's change as explain says it where the standard library's values have no printer for the
// debugger (libc++'s): a container by its type and size, not shown, and what refers to one of its
// elements by its value alone.
std::string withoutPrinters(std::string const& change);

// The size of one entry of keyorder's table in the standard library that the programs and the
// suite are built with: 72 bytes under libstdc++, 64 under libc++, as its allocator is asked.
std::size_t tableEntrySize();

// An explain view as explain gives it where it sees fewer stacks: without the causes and source
// lines of its marks, and the lines in parentheses that say what it left out or how the run
// ended, as where addr2line is missing; or, with `callsOnly`, without those of its writes and
// reads alone, as under an emulator, whose calls strace sees without the program's stacks.
std::string withoutReasons(std::string const& view, bool callsOnly = false);

// Bytes in one line and back: \n, \t, \\ and \xNN for other control and non-ASCII bytes.
std::string escaped(std::string_view bytes);
std::string unescaped(std::string_view text);

} // namespace lessons
