// The runs of what explain is asked for, and what they measure, seen as far as this machine
// lets, by the ways of ways.h.
#pragma once

#include "given_input.h"
#include "harness.h"
#include "marks.h"
#include "request.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// What the runs measured: the run with the probe (its output, its events, how it ended), the
// bytes of each of its writes, from that run on a terminal or from a second run on a record
// socket, and what happened, in order.
struct Measured {
    harness::Outcome run;
    harness::ProbeReport report;
    std::vector<std::size_t> writes;
    Happenings happenings;
    std::string unresolved;          // why the program's own frames have no lines, or empty
    bool startedOthers = false;      // it started another program, which is not explained
    bool replacedItself = false;     // its own process replaced itself with another program
    std::string leftOut;             // what explain could not see here, said once in its heading
    bool endedEarly = false;         // it ended without the probe's count at exit, as by _exit
    std::vector<std::string> reruns; // why each run after the first was made, said once
    std::optional<Reason> endedAt;   // where it ended without its end, where the probe saw it
    std::optional<Reason> stillAt;   // where it was when stopped at the time limit, likewise
    std::size_t refusedWrites = 0;   // its writes to standard output that failed,
    std::string refusedWhy;          // and the system's reason for the first
    bool traced = false;             // strace followed it, which slows each of its calls
    bool live = false; // shown as it ran, typed for: its time waiting for input was not counted
    bool givenTyped = false; // given what was typed for the run before it, from the copy kept
};

// Where a run did not end in time: strace's part in it, or the time it waited for what was
// typed, and how to give it longer, for the line that says so; empty for another run.
std::string slowedBy(Measured const& measured);

// A program's standard input: explain's own, given as it is to the first run where it is a file,
// and opened anew for every run after it; a pipe or a socket given as it is to the first run,
// whose probe keeps what it read for every run after it; or else passed on as it comes to the
// first run, and kept in a file for every run after it.
struct Input {
    std::optional<GivenInput> given;       // given as it is
    std::optional<harness::TempFile> copy; // of no more than explain shows of an output
    bool cut = false;                      // more came than the copy holds
    std::string unrepeatable;              // why a run after the first cannot get the same input
    bool taken = false;
    bool typed = false;     // the first run's input was typed at a terminal
    bool errPassed = false; // a run had explain's own standard error and descriptors
};

// Runs `target` as `request` says, and sees into it as far as the probe, or else strace, and
// addr2line let here;
// `input` is the standard input of every run; a readable `cancel` stops the run.
Measured measureTarget(Request const& request, Target const& target, Input& input, int cancel);

// "10 seconds", "1 second", "0.5 seconds".
std::string secondsText(double seconds);
