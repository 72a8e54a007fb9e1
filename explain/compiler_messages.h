// The compiler's messages as explain passes them on: in the compiler's colours on a terminal,
// and never coloured into a pipe or a file.
#pragma once

#include <string>

// Whether the compiler's messages may be in its colours: standard error is a terminal, and
// NO_COLOR is unset or empty, as for explain's own dimmed view.
bool coloured();

// The compiler's messages as standard error is to get them: as they are where they may be
// coloured, elsewhere without the escapes of its colours.
std::string forStandardError(std::string const& said);
