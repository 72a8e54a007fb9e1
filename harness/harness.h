// The harness, for the test suite and explain: it runs a built program as a child process
// (child.h), with each kind of standard input and output wired in one place (wiring.h), reads
// the reports of the probed and malloc-failing builds (reports.h) and strace's log of a run
// (strace_log.h, the one place that knows how strace is run and what its log says), and shows
// bytes as a reader sees them (visible.h).
#pragma once

#include "child.h"
#include "reports.h"
#include "strace_log.h"
#include "visible.h"
