// The debugger's file of steps, as the script of explain/steps/ writes it: a first line that
// names its form, then one record a line, each of tab-separated fields with their \\, \t and
// \n escaped, and an end that says whether the steps were cut.
#pragma once

#include "steps.h"

#include <string>

// How the file of steps ends: whether it ended at all, whether it was cut, whether the program
// had no debug information to step it by, and the first line that is none of the file's
// forms, whole, if any.
struct StepsEnding {
    bool ended = false;
    bool cut = false;
    bool undebugged = false;
    std::string malformed;
};

// Reads the file of steps at `path` into `stepped`, up to its first line that is none of its
// forms.
StepsEnding readStepsFile(std::string const& path, Stepped& stepped);
