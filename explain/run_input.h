// The standard input of each run of a program: explain's own for the first run, given as it is
// where it is a file, a device, a pipe or a socket, or else passed on as it comes; and for each
// run after it, the same file opened anew, or the bytes that the first run read.
#pragma once

#include "harness.h"
#include "measure.h"
#include "request.h"

#include <string>

// What a run's input needs while it runs: the descriptor it is given, held until it ends; what
// is typed for it, said once it reads; and whether it is the first run to read explain's input.
struct RunInput {
    harness::Fd again;
    std::string asked;
    bool first = false;
};

// Sets the input of a run of `target` in `options`. `caught`: the probe catches its reads, and
// so can keep a copy of what it reads of a pipe or a socket; `rerun`: explain may run it again.
RunInput inputOfRun(Request const& request, Target const& target, bool caught, bool rerun,
                    Input& input, harness::Options& options);

// After the first run, which was given a pipe or a socket as it is: what it read, as the probe
// kept it, becomes the input of every run after it.
void keepWhatWasRead(Input& input, harness::ProbeReport const& report);

// The input of the run that records the writes, after the first.
harness::Fd inputOfRecording(Request const& request, Target const& target, Input const& input,
                             harness::Options& options);

// Throws a Failure where a run after the first cannot be given the first run's input.
void refuseUnrepeatable(Input const& input, Target const& target);
