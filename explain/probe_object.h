// The probe's object that a learner's file is linked with: the one prebuilt with explain, where
// it is the very object that explain would compile with the compiler asked for.
#pragma once

#include <array>
#include <string>
#include <vector>

// The probe's headers beside its sources, which its object is compiled with.
inline constexpr std::array<char const*, 3> probeHeaders = {"probe.h", "probe_report.h",
                                                            "endl_symbol.h"};

// The probe's sources in `folder`, in the order of their names: each of its parts.
std::vector<std::string> probeSourcesIn(std::string const& folder);

// The command that compiles, with `command` (the compiler and its own options), the `object`
// that the linker takes whole (-r) from the probe's `sources`, with the options that the build
// compiled the prebuilt one with.
std::vector<std::string> probeCompile(std::vector<std::string> const& command,
                                      std::string const& object,
                                      std::vector<std::string> const& sources);

// The path of the probe's object prebuilt beside explain's probed builds, where it is what
// `command` (the compiler and its own options, as CXX gives them) would compile from the
// probe's `sources` (sorted) and headers in `folder`, with CXXFLAGS as they are: the same
// compiler (its real path, size and time, and its predefined macros for these options, the
// standard library's among them), the same options, save those that only change what it warns
// of, the same files, none newer than the object, and no variable set that moves the
// compiler's headers. Empty where any of these differs or cannot be told, for the build to
// compile the probe itself. A readable `cancel` stops it (harness::Cancelled).
std::string prebuiltProbe(std::vector<std::string> const& command, std::string const& folder,
                          std::vector<std::string> const& sources, int cancel);
