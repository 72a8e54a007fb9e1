// A probed build sees what a plain build of the same program sees: the blocks of operator new
// are the C library's own, so that a program that mixes malloc and new lives or dies as it does
// plainly, and the user's own variables of the probe's names reach it. Each case runs a fixture
// built plainly and built with the probe, and compares what they printed and how they ended.
#include "support.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// How a run ended and what it printed.
struct Ended {
    std::string out;
    std::string err;
    int exitCode = -1;
    int signal = 0;
};

// Runs `path` with `argument` as a shell runs it, with this process's environment as it is.
Ended plainly(std::string const& path, std::string const& argument, support::Folder const& folder)
{
    std::string const errPath = folder / "err";
    std::string const command = "exec " + path + " " + argument + " 2>" + errPath + " </dev/null";
    FILE* const pipe = popen(command.c_str(), "r");
    Ended ended;
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot start " << path;
        return ended;
    }
    std::array<char, 4096> buffer{};
    for (std::size_t got = 0; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        ended.out.append(buffer.data(), got);
    }
    int const status = pclose(pipe);
    ended.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ended.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    std::ifstream err(errPath);
    ended.err.assign(std::istreambuf_iterator<char>(err), {});
    return ended;
}

// The events of a report, each as its kind and size: "+4" for an allocation of 4 bytes, "-4"
// for a release by the form of delete that matches, "d" and "D" before the size for a release
// by the other.
std::vector<std::string> eventsOf(harness::ProbeReport const& report)
{
    std::vector<std::string> events;
    for (auto const& event : report.events) {
        char const kind = event.allocated                                            ? '+'
                          : event.mismatch == harness::Mismatch::DeleteOfArray       ? 'd'
                          : event.mismatch == harness::Mismatch::ArrayDeleteOfSingle ? 'D'
                                                                                     : '-';
        events.push_back(kind + std::to_string(event.size));
    }
    return events;
}

// Sets environment variables for the life of a case, and takes them out again.
class Environment {
  public:
    explicit Environment(std::vector<std::pair<std::string, std::string>> variables)
        : variables_(std::move(variables))
    {
        for (auto const& [name, value] : variables_) {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    Environment(Environment const&) = delete;
    Environment& operator=(Environment const&) = delete;
    ~Environment()
    {
        for (auto const& variable : variables_) {
            unsetenv(variable.first.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::string>> variables_;
};

TEST(ProbeSees, WhatAPlainRunSees)
{
    SKIP_UNDER_EMULATOR(); // the plain run is started by its path, as a shell starts it
    struct Case {
        char const* argument;
        std::vector<std::pair<std::string, std::string>> env;
        // The last events that the probe reports: those of the fixture's own calls. A block
        // that only free() releases is never told released; a release of a block that is not
        // the probe's, by delete, is not told either, and is the library's to judge.
        std::vector<std::string> lastEvents;
        bool memoryOnly = true; // a case that a sanitizer's own allocator would end early
        bool calls = false;     // the probe catches the calls, and with them the closes and dups
    };
    std::vector<Case> cases = {
        {"free-new", {}, {"+4", "+4", "-4"}},
        {"delete-malloc", {}, {"+4", "-4"}},
        {"realloc-array", {}, {"+10", "+4", "-4"}},
        {"usable", {}, {"+10", "-10", "+4", "-4"}},
        {"delete-twice", {}, {"+4", "-4"}},
        {"environment",
         {{"ALLOC_PROBE_FD", "9"}, {"ALLOC_PROBE_STACKS", "1"}, {"ALLOC_PROBE_KEPT_FD", "kept"}},
         {"+4", "-4"},
         false},
        // The report's descriptor is no descriptor of the program's, however it closes or dups.
        {"close-all", {}, {"+4", "-4"}, false, true},
        {"close-range", {}, {"+4", "-4"}, false, true},
        {"dup-high", {}, {"+4", "-4"}, false, true},
    };
    // Blocks of many sizes, released in another order: each release is told with its size.
    std::vector<std::string> many;
    constexpr std::size_t count = 5000;
    for (std::size_t i = 0; i < count; ++i) {
        many.push_back("+" + std::to_string(i % 97 + 1));
    }
    for (std::size_t k = 0; k < count; ++k) {
        many.push_back("-" + std::to_string(k * 7919 % count % 97 + 1));
    }
    many.insert(many.end(), {"+4", "-4"});
    cases.push_back({"many", {}, many, false});
    support::Folder const folder("probe-sees");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.argument);
#ifdef __SANITIZE_ADDRESS__
        if (c.memoryOnly) {
            continue; // the sanitizer's allocator tells each such mix as an error of its own
        }
#endif
        if (c.calls && !support::callsCanBeCaught()) {
            continue; // where nothing traps, nothing keeps the report's descriptor
        }
        Environment const environment(c.env);
        Ended const plain = plainly(PLAINLY_PLAIN_PATH, c.argument, folder);
        harness::Options options = harness::allocationProbe(0, false, c.calls);
        options.args = {c.argument};
        harness::Outcome const probed = harness::run(PLAINLY_PROBED_PATH, "", options);
        EXPECT_EQ(probed.out, plain.out);
        EXPECT_EQ(probed.err, plain.err);
        EXPECT_EQ(probed.exitCode, plain.exitCode);
        EXPECT_EQ(probed.signal, plain.signal);
        harness::ProbeReport const report = harness::probeReport(probed.report);
        // A run that exits sends its totals last, whatever it did with its descriptors.
        EXPECT_EQ(report.complete, plain.exitCode == 0) << harness::visible(probed.report);
        std::vector<std::string> const events = eventsOf(report);
        if (events.size() < c.lastEvents.size()) {
            ADD_FAILURE() << "too few events: " << harness::visible(probed.report);
            continue;
        }
        EXPECT_EQ(std::vector<std::string>(events.end() - static_cast<long>(c.lastEvents.size()),
                                           events.end()),
                  c.lastEvents)
            << harness::visible(probed.report);
        // The user's own request of stacks is the program's variable, not one of the probe's.
        EXPECT_TRUE(report.stacks.empty());
    }
}

} // namespace
