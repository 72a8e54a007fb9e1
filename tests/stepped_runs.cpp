#include "stepped_runs.h"

#include "support.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace stepped {

harness::Outcome explain(std::vector<std::string> args, std::string const& input)
{
    harness::Options options;
    options.args = std::move(args);
    // A run under the debugger stops at every line: a busy machine may take a while.
    options.timeLimit = std::chrono::minutes(2);
    return harness::run(EXPLAIN_PATH, input, options);
}

std::string leftOutOf(std::string const& json)
{
    return support::lineOf(json, "run")["leftOut"].text;
}

} // namespace stepped
