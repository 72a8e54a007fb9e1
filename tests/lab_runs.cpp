/*
 * Runs explain on a fixture and parses its JSON output into steps and notes, whose changes can
 * then be flattened into one list; stepsOf goes through explain, so the two-minute limit holds
 * there too.
 */
#include "lab_runs.h"

#include <chrono>
#include <utility>

namespace lab {

harness::Outcome explain(std::vector<std::string> args, std::vector<std::string> env)
{
    harness::Options options;
    options.args = std::move(args);
    options.env = std::move(env);
    options.timeLimit = std::chrono::minutes(2);
    return harness::run(EXPLAIN_PATH, "", options);
}

Stepped stepsOf(std::string const& name, std::vector<std::string> env)
{
    harness::Outcome outcome =
        explain({"--json", "--steps", std::string(DATA_DIR) + "/" + name}, std::move(env));
    // Steps and notes are read before the return, whose braces move outcome first: read after
    // that, its out could be empty.
    std::vector<support::StepSeen> steps = support::stepsOf(outcome.out);
    std::vector<std::string> notes = support::notesOf(outcome.out);
    return {std::move(outcome), std::move(steps), std::move(notes)};
}

std::vector<std::string> saidBy(std::vector<support::StepSeen> const& steps)
{
    std::vector<std::string> all;
    for (support::StepSeen const& step : steps) {
        all.insert(all.end(), step.changes.begin(), step.changes.end());
    }
    return all;
}

void LabSteps::SetUp()
{
    if (!support::steppable()) {
        // A skip in SetUp keeps the test's body from running.
        GTEST_SKIP() << "no native gdb here";
    }
}

} // namespace lab
