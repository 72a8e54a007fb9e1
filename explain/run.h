// What explain is asked to run: one of the four, a file of one's own or a program built
// elsewhere; and, in measure.h, what its runs measure.
#pragma once

#include "build.h"
#include "measure.h"
#include "request.h"

#include <optional>

// What explain runs for `request`: one of the four from its probed build, built again first where
// its source is newer; a file of one's own, built into `built` (and for --steps into
// `stepsBuilt` too); or a program built elsewhere, with the probe loaded into it. A readable
// `cancel` stops a build.
Target targetOf(Request const& request, std::optional<Built>& built,
                std::optional<Built>& stepsBuilt, int cancel);
