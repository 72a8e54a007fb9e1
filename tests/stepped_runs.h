// explain --steps as its tests run it: a run given time to stop at every line under the
// debugger, what a run said that it left out, and a program of one's own to step.
#pragma once

#include "harness.h"

#include <string>
#include <vector>

namespace stepped {

// A run of explain with `args`, its standard input `input`.
harness::Outcome explain(std::vector<std::string> args, std::string const& input = "");

// What explain said that it left out of a run of explain --json.
std::string leftOutOf(std::string const& json);

// A program of one's own: a loop variable that hides another, a reference to an element, a
// pointer and a class passed by value.
std::string const stepping = std::string(DATA_DIR) + "/stepping.cpp";

} // namespace stepped
