// What the tests share on top of the harness: the one table of the programs, the files beside
// the tests, and the checks that a GoogleTest failure reports.
#pragma once

#include "harness.h"

#include <string>
#include <string_view>
#include <vector>

namespace support {

// A program as the tests know it: where its builds are, what it reads and writes, and the
// figures that are its lesson.
struct Program {
    char const* name;
    char const* path;
    char const* probed;        // its probed build, linked with the allocation probe
    char const* mallocFailing; // its build with the malloc failer, or nullptr: none in this build
    char const* input; // the file in tests/data of its standard input, or nullptr: it reads none
    // How each write(2) of standard output ends, in order, when standard output is not a
    // terminal: std::endl and the tie that flushes a prompt before a read each make one. What
    // the script leaves unflushed after the last of them is one more, the flush at the end.
    std::vector<char const*> writeEndings;
    // Allocations in all, and the most live at once; -1 where the library's own work decides.
    long allocations;
    long mostLive;

    std::string inputText() const;  // its standard input, empty for none
    std::string transcript() const; // its whole standard output, from tests/data/NAME.expected
};

// Every program, in the order the build adds them.
std::vector<Program> const& programs();
Program const& program(std::string_view name);

// The bytes of a file in tests/data, such as an expected transcript.
std::string dataFile(std::string const& name);

// The transcript cut into the writes that the endings describe: each write runs on to the first
// place after the write before it where the transcript has that write's ending, and what is left
// after the last ending is one more write, the final flush.
std::vector<std::string> cut(std::string const& transcript,
                             std::vector<char const*> const& endings);

// The writes made readable for a failure message, each followed by a mark where it ends.
std::string shown(std::vector<std::string> const& writes);

// Checks the outcome of a run that went well: exactly `transcript` on standard output, nothing
// on standard error, exit status 0.
void expectSuccess(harness::Outcome const& outcome, std::string_view transcript);

// What the allocation probe reported; a report that cannot be read fails the test and counts
// as -1 throughout.
harness::ProbeReport allocationCounts(harness::Outcome const& outcome);

} // namespace support
