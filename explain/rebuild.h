// Run from the build tree, explain builds a probed build again through CMake where a source of
// its program, or of the probe that it is linked with, is newer than it, so that explain never
// shows the figures of a source that is not the one on disk.
#pragma once

#include "request.h"

#include <string>

// Builds `probed`, the probed build of `program`, again where it is older than a source, and
// explain runs from the build tree natively; a readable `cancel` stops the build.
void refreshProbedBuild(Program const& program, std::string const& probed, int cancel);
