// What the tests share on top of the harness: the programs as the build made them, each with
// the figures that are its lesson, the files beside the tests, and the checks that a GoogleTest
// failure reports.
#pragma once

#include "harness.h"
#include "json_reader.h"
#include "lessons.h"

#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace support {

// A program as the build made it, with the figures that are its lesson, from
// tests/data/NAME.lesson (empty where it has none).
struct Program : Build, lessons::Lesson {
    std::string inputText() const;  // its standard input, empty for none
    std::string transcript() const; // its whole standard output, from tests/data/NAME.expected
};

// The programs that the build made, in its order, each with its lesson (empty where it has none).
std::vector<Program> const& programs();
Program const& program(std::string_view name);
// The names of the programs that the build made, and of those that have a lesson.
std::vector<std::string> builtNames();
std::vector<std::string> lessonNames();

// The bytes of a file in tests/data, such as an expected transcript.
std::string dataFile(std::string const& name);

// The transcript cut into the writes that the endings describe: each write runs on to the first
// place after the write before it where the transcript has that write's ending, and what is left
// after the last ending is one more write, the final flush.
std::vector<std::string> cut(std::string const& transcript,
                             std::vector<std::string> const& endings);

// The writes made readable for a failure message, each followed by a mark where it ends.
std::string shown(std::vector<std::string> const& writes);

// Checks the outcome of a run that went well: exactly `transcript` on standard output, nothing
// on standard error, exit status 0.
void expectSuccess(harness::Outcome const& outcome, std::string_view transcript);
// How a run that failed is to end: exactly `out` on standard output and `err` on standard
// error, and exit status `exitCode`, in time.
struct Failure {
    std::string out;
    std::string err;
    int exitCode;
};
void expectFailure(harness::Outcome const& outcome, Failure const& expected);

// The marks in explain's text view, each mark's line with its continuation lines.
std::vector<std::string> marksIn(std::string const& out);

// A mark of explain --json (docs/json.md): a write, read, allocation or release, with its reason.
struct MarkSeen {
    std::string run;   // in a compare: "both", "first" or "second"; empty in a run
    std::string event; // "write", "read", "allocation" or "release"
    long long at = 0;
    long long size = 0;
    long long count = 0;
    long long number = 0; // of a write or a read, from 1; 0 for the others
    long long of = 0;
    long long live = -1; // of an allocation or a release; -1 for the others
    std::string said;
    std::string cause;
    std::string where;
    std::string source;
    std::string file;
    long long line = 0;
    std::string callerFile;
    long long callerLine = 0;
};
bool operator==(MarkSeen const& a, MarkSeen const& b);
std::ostream& operator<<(std::ostream& out, MarkSeen const& mark);
// The marks among explain --json's lines, in order; lines that are no JSON fail the test.
std::vector<MarkSeen> marksOf(std::string const& json);
// Those of `marks` of the kind `event`.
std::vector<MarkSeen> ofEvent(std::vector<MarkSeen> const& marks, std::string_view event);

// A fold of marks of explain --json: the marks alike to those before it that it stands for.
struct FoldSeen {
    std::string event; // of the first of its marks
    long long at = 0;  // the byte of the mark before it
    long long count = 0;
    long long writes = 0;
    long long reads = 0;
    long long allocations = 0;
    long long releases = 0;
    long long passes = 0;
    long long from = 0; // the bytes of its first mark and of its last
    long long to = 0;
    long long live = -1; // after the last, where they are allocations or releases; else -1
    std::string said;
};
bool operator==(FoldSeen const& a, FoldSeen const& b);
std::ostream& operator<<(std::ostream& out, FoldSeen const& fold);
// The folds of marks among explain --json's lines, in order.
std::vector<FoldSeen> foldsOf(std::string const& json);

// A step of explain --json --steps, or a fold of steps, with the marks and folds of marks that came
// before it.
struct StepSeen {
    long long number = 0;
    long long at = 0;
    std::string file;
    long long line = 0;
    std::string function;
    std::string source;
    std::vector<std::string> changes;
    std::size_t marksBefore = 0;
    std::string folded; // for a fold of steps, what the text view says of it; empty for a step
    // For a call of a function that has called itself: how deep, and its parameters' values.
    long long depth = 0;
    std::vector<std::pair<std::string, std::string>> arguments;
    // For a fold of steps: the passes and the steps that it stands for, and one pass's lines.
    long long passes = 0;
    long long steps = 0;
    std::vector<long long> lines;
};
// The steps and folds of steps among explain --json's lines, in order.
std::vector<StepSeen> stepsOf(std::string const& json);
// The steps that `steps` stand for: one each, and a fold's steps.
long long stepsCounted(std::vector<StepSeen> const& steps);
// Those of `steps` at line `line` in `function`, folds left out, in order.
std::vector<StepSeen> stepsAt(std::vector<StepSeen> const& steps, long long line,
                              std::string_view function);
// All that `steps` made, changed or hide, one to a line.
std::string changesOf(std::vector<StepSeen> const& steps);
// The first of `steps` at line `line` of the file named `file` in `function`, whose source begins
// with `source`, or an empty one where none is.
StepSeen stepAt(std::vector<StepSeen> const& steps, std::string_view file, long long line,
                std::string_view function, std::string_view source = "");

// The program's output as explain --json's rows hold it, their texts one after another.
std::string outputOf(std::string const& json);

// The lines of explain --json of `type` ("row", "end"...), in order; "run" for a run's first.
std::vector<Json> linesOf(std::string const& json, std::string_view type);
// The one line of explain --json of `type` ("run", "end"); a test failure where there is not
// exactly one, and an empty value then.
Json lineOf(std::string const& json, std::string_view type);
// The notes of a run of explain --json, from its first line.
std::vector<std::string> notesOf(std::string const& json);

// Why a test is skipped under an emulator (qemu-user, as for aarch64 on an x86-64 machine): what
// it builds, or has explain build, and what it starts by its path, such as the shell, are
// programs of the machine that runs the emulator, not of the one that the suite is built for.
extern char const* const underEmulator;
#define SKIP_UNDER_EMULATOR()                                                                      \
    do {                                                                                           \
        if (harness::emulated()) {                                                                 \
            GTEST_SKIP() << support::underEmulator;                                                \
        }                                                                                          \
    } while (false)

// Whether explain can step a run here: gdb is on the PATH and runs the programs natively.
bool steppable();

// Why `clang++ -stdlib=libc++` cannot build a learner's program here, or empty where it can.
std::string withoutLibcxx();

// The steps in explain's text view with --steps (lessons.h).
using StepShown = lessons::StepShown;
using lessons::stepsIn;

// How often `part` comes in `text`.
std::size_t countOf(std::string const& text, std::string const& part);

// What the allocation probe reported; a report that cannot be read, or that is not complete,
// fails the test.
harness::ProbeReport allocationCounts(harness::Outcome const& outcome);

// A folder of a test's own under the test's temporary folder, made empty, and removed with it.
class Folder {
  public:
    explicit Folder(std::string const& name);
    Folder(Folder const&) = delete;
    Folder& operator=(Folder const&) = delete;
    ~Folder();
    // The path of `name` in it.
    std::string operator/(std::string const& name) const;
    // Writes `text` as the file `name` in it, and returns its path.
    std::string write(std::string const& name, std::string_view text) const;

  private:
    std::string path_;
};

// Whether this machine lets a probed build catch its calls: programs run natively, with
// randomised addresses, and may set a seccomp filter. Told apart from the probe, so that a probe
// that fails to catch where it could fails its tests.
bool callsCanBeCaught();

} // namespace support
