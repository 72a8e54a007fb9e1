// What the tests of explain end to end share: explain's options, its pinned views, a run where
// the programs' addresses are not randomised, and explain copied away from its probed builds.
#pragma once

#include "support.h"

#include <filesystem>
#include <string>
#include <vector>

namespace explaining {

// Whether explain sees the stacks of the programs' calls, and so their causes and source lines:
// it does not where strace sees an emulator's stacks, though it still has the probe's stacks of
// the allocations and releases. Without any stacks, as without addr2line, its pinned outputs are
// the NAME.calls.explained ones.
bool seesStacks();

// A pinned explain output, with or without the stacks, with the size of a table entry put in
// for {entry}.
std::string pinnedView(std::string const& name, bool stacks);

// explain's command line.
harness::Options explainOptions(std::vector<std::string> args);

// Whether explain can be run where its programs' addresses are not randomised (setarch -R),
// which keeps the probe from catching their calls, so that strace traces them: not under an
// emulator, nor where the machine refuses a program that personality.
bool fixedAddressesAllowed();

// The compiler that explain builds with, by its path, or empty where none is on the PATH: given
// as CXX, with the build then taken from the cache, a run with a PATH of its own needs none.
std::string compilerByPath();

// explain run as `options` say, where its programs' addresses are not randomised.
harness::Outcome explainWithFixedAddresses(harness::Options options);

// explain copied into a folder of its own, with a stand-in in place of a probed build, or none.
class Alone {
  public:
    explicit Alone(char const* standIn);
    Alone(Alone const&) = delete;
    Alone& operator=(Alone const&) = delete;
    ~Alone();
    std::filesystem::path explain() const;
    std::filesystem::path probed() const;

  private:
    std::filesystem::path folder_;
};

} // namespace explaining
