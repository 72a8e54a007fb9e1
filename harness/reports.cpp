#include "reports.h"

#include "probe_report.h"
#include "visible.h"

#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace harness {

namespace {

// The environment variables that ask a build for its report: the one that names the report's
// descriptor, and the one that says where the build is to fail.
struct Variables {
    char const* fd;
    char const* fail;
};

// The options that give the child the report pipe and, when `failAt` is above 0, say where to
// fail.
Options reporting(Variables variables, long failAt)
{
    Options options;
    options.report = true;
    options.env = {std::string(variables.fd) + "=" + std::to_string(reportFd)};
    if (failAt > 0) {
        options.env.push_back(std::string(variables.fail) + "=" + std::to_string(failAt));
    }
    return options;
}

} // namespace

Options allocationProbe(long failAt, bool stacks)
{
    Options options = reporting({probe::fdVariable, probe::failVariable}, failAt);
    if (stacks) {
        options.env.push_back(std::string(probe::stacksVariable) + "=1");
    }
    return options;
}

ProbeReport probeReport(std::string const& report)
{
    ProbeReport result;
    std::size_t from = 0;
    while (from < report.size()) {
        std::size_t const end = report.find('\n', from);
        std::string const line =
            report.substr(from, end == std::string::npos ? end : end + 1 - from);
        from = end == std::string::npos ? report.size() : end + 1;
        ProbeEvent event;
        char kind = 0;
        if (!result.complete && end != std::string::npos &&
            std::sscanf(line.c_str(), probe::eventFormat, &kind, &event.size, &event.live,
                        &event.written, &event.reached, &event.time) == 6 &&
            (kind == '+' || kind == '-')) {
            event.allocated = kind == '+';
            std::string_view frames = std::string_view(line).substr(0, line.size() - 1);
            for (auto tab = frames.find('\t'); tab != std::string_view::npos;
                 tab = frames.find('\t')) {
                frames.remove_prefix(tab + 1);
                event.frames.emplace_back(frames.substr(0, frames.find('\t')));
            }
            result.events.push_back(event);
        } else if (!result.complete && end != std::string::npos &&
                   std::sscanf(line.c_str(), probe::totalsFormat, &result.allocations,
                               &result.mostLive, &result.liveAtExit) == 3) {
            result.complete = true;
        } else {
            throw std::runtime_error("the allocation probe's report holds a line that is none "
                                     "of its own: " +
                                     visible(line));
        }
    }
    return result;
}

Options failingMalloc(long from)
{
    return reporting({failer::fdVariable, failer::fromVariable}, from);
}

MallocCalls mallocCalls(std::string const& report)
{
    MallocCalls calls;
    if (std::sscanf(report.c_str(), failer::callsFormat, &calls.all, &calls.beforeStart) != 2) {
        throw std::runtime_error("no report from the malloc failer: " + visible(report));
    }
    return calls;
}

} // namespace harness
