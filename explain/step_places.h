#pragma once
// Where the run under the debugger wrote other output than the first run, its steps are placed in
// the first run's output line for line: a step stands at the same line, at the same place in it.

#include <cstddef>
#include <string_view>
#include <vector>

struct LinePlaces {
    std::vector<std::size_t> at; // each byte of the second output, as a byte of the first
    // Some bytes were among lines that only one of the two outputs has, and stand where those
    // lines begin in the first.
    bool apart = false;
};

// The bytes `at` of `second`, each placed at its line of `first`: the lines that the two outputs
// begin and end with alike stand as they are; the lines between them, matched in order where both
// have as many. A byte past the end of `second` (one still buffered) stays as far past `first`.
LinePlaces placedLineForLine(std::string_view first, std::string_view second,
                             std::vector<std::size_t> const& at);
