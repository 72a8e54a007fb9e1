// The compiler that builds a learner's file, and what of the world it builds with: its command,
// its files, the variables it reads, the options it takes, and where it looks for headers.
#pragma once

#include "build_inputs.h"

#include <string>
#include <vector>

// The compiler and its own options, from CXX as a shell would split it on blanks, else c++.
std::vector<std::string> compiler();

// The options in CXXFLAGS, split as CXX is.
std::vector<std::string> flagsFromEnvironment();

// The compiler as a key: its command, and the size and time of each file it names, so that an
// upgraded compiler builds anew.
std::string compilerKey(std::vector<std::string> const& command);

// The variables that a compiler or its linker reads and that change what it makes, each that is
// set as NAME=value on a line: the folders it takes headers, libraries or its own parts from,
// the time it takes for __DATE__, the locale of the source's characters.
std::string environmentKey();

// Whether `command` takes `option`, with no word about it: asked once for each compiler and kept in
// `cache`, where there is one. A readable `cancel` stops it (harness::Cancelled).
bool takesOption(std::vector<std::string> const& command, std::string const& option,
                 std::string const& cache, int cancel);

// Where the compile that `command` is (the compiler and all of a build's options) looks for
// headers, as the compiler itself says with -v; not known where it cannot say.
SearchPath searchPathOf(std::vector<std::string> const& command, int cancel);
