// What explain runs and builds with, found beside its own binary by the same paths as when
// installed: the probed builds of the four programs and their builds for the debugger, the
// probe as a shared library, and the probe's source.
#pragma once

#include <string>

// The probed build of `name`.
std::string probedBuild(std::string const& name);
// The build of `name` for a debugger to step through, beside its probed build.
std::string steppedBuild(std::string const& name);
// The probe as a shared library, to load into a program built elsewhere, beside the probed
// builds.
std::string loadedProbe();
// The folder of the probe's source, which a file of one's own is built with.
std::string probeSource();
