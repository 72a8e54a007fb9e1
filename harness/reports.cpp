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

Options allocationProbe(long failAt, bool stacks, bool calls)
{
    Options options = reporting({probe::fdVariable, probe::failVariable}, failAt);
    if (stacks) {
        options.env.push_back(std::string(probe::stacksVariable) + "=1");
    }
    if (calls) {
        options.env.push_back(std::string(probe::callsVariable) + "=1");
    }
    return options;
}

namespace {

// The frames that follow a line's fields, each after a tab.
std::vector<std::string> framesOf(std::string_view line)
{
    std::vector<std::string> frames;
    line.remove_suffix(1); // its newline
    for (auto tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t')) {
        line.remove_prefix(tab + 1);
        frames.emplace_back(line.substr(0, line.find('\t')));
    }
    return frames;
}

} // namespace

ProbeReport probeReport(std::string const& report)
{
    ProbeReport result;
    std::size_t from = 0;
    while (from < report.size()) {
        std::size_t const end = report.find('\n', from);
        std::string const line =
            report.substr(from, end == std::string::npos ? end : end + 1 - from);
        from = end == std::string::npos ? report.size() : end + 1;
        bool const whole = !result.complete && end != std::string::npos;
        ProbeEvent event;
        ProbeCall call;
        char kind = 0;
        if (whole &&
            std::sscanf(line.c_str(), probe::eventFormat, &kind, &event.size, &event.live,
                        &event.written, &event.reached, &event.time) == 6 &&
            (kind == '+' || kind == '-')) {
            event.allocated = kind == '+';
            event.frames = framesOf(line);
            result.events.push_back(std::move(event));
        } else if (end != std::string::npos && // the library's own flush at exit comes last
                   std::sscanf(line.c_str(), probe::callFormat, &kind, &call.result, &call.process,
                               &call.time) == 4 &&
                   (kind == 'w' || kind == 'r')) {
            call.write = kind == 'w';
            call.frames = framesOf(line);
            result.calls.push_back(std::move(call));
        } else if (whole && line == probe::startedLine) {
            result.startedOthers = true;
        } else if (whole &&
                   (std::sscanf(line.c_str(), probe::catchingFormat, &result.catching) == 1 ||
                    std::sscanf(line.c_str(), probe::missedFormat, &result.missed) == 1)) {
            continue; // read into its place
        } else if (whole && std::sscanf(line.c_str(), probe::totalsFormat, &result.allocations,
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
