#pragma once
// A lab's program run by explain --json --steps, as the tests of its steps read it: its steps,
// its notes, and every line that they say.

#include "harness.h"
#include "support.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lab {

// explain with `args`, given the time that a busy machine takes to step, with `env` added.
harness::Outcome explain(std::vector<std::string> args, std::vector<std::string> env = {});

// The steps of explain --json --steps of the fixture `name` in tests/data, with the run's lines
// and the first of them, which holds its notes.
struct Stepped {
    harness::Outcome outcome;
    std::vector<support::StepSeen> steps;
    std::vector<std::string> notes;
};
Stepped stepsOf(std::string const& name, std::vector<std::string> env = {});

// Every line that `steps` say, each once for each time it is said, in order.
std::vector<std::string> saidBy(std::vector<support::StepSeen> const& steps);

// The tests of a lab's steps, which need gdb running natively.
class LabSteps : public ::testing::Test {
  protected:
    void SetUp() override;
};

} // namespace lab
