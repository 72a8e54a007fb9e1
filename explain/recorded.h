// The run that records a program's writes where nothing traced its first run: once more, on a
// record socket, which keeps each write as one record.
#pragma once

#include "measure.h"
#include "request.h"

// Where nothing traced the run, a second run on a record socket gives its writes, which must
// add up to the first run's output, into `measured`. A function of its own, so that a run in a
// small stack, which comes here only on this path, keeps the frame of the first run small.
void recordWrites(Request const& request, Target const& target, Input& input, int cancel,
                  Measured& measured);
