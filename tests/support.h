// What the tests share on top of the harness: the files beside them, and the checks that a
// GoogleTest failure reports.
#pragma once

#include "harness.h"

#include <string>
#include <string_view>

namespace support {

// The bytes of a file beside the tests, such as an expected transcript.
std::string expectedFile(std::string const& name);

// Checks the outcome of a run that went well: exactly `transcript` on standard output, nothing
// on standard error, exit status 0.
void expectSuccess(harness::Outcome const& outcome, std::string_view transcript);

// What the allocation probe reported; a report that cannot be read fails the test and counts
// as -1 throughout.
harness::ProbeReport allocationCounts(harness::Outcome const& outcome);

} // namespace support
