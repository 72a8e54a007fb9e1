// The pipeline from what explain is asked for to its model of the run: the program made, run and
// measured, stepped where asked, and all that explain says of it put together. It knows no view.
#pragma once

#include "model.h"
#include "request.h"

#include <array>
#include <string>

// How the program's run failed, for explain's status: its line for standard error (empty where
// it says none) and the status (0 where the run went well).
struct Failed {
    std::string said;
    int status = 0;
};

// A run of what `request` asks for, as explain's model holds it; a readable `cancel` stops it.
struct Explaining {
    Explained run;
    Failed failed;
};
Explaining explainRun(Request const& request, int cancel);

// Two runs of `request`'s compared programs, both given the same input.
struct Comparing {
    Compared runs;
    std::array<Failed, 2> failed;
};
Comparing compareRuns(Request const& request, int cancel);
