// Bytes as a reader sees them, for the suite's comparisons and explain's rows, and the bytes of
// a file.
#pragma once

#include <string>
#include <string_view>

namespace harness {

// The bytes made readable: a tab shows as \t, a backslash as \\, other control and non-ASCII
// bytes as \xNN, and every line end as $ and a newline, so trailing blanks and a missing final
// newline show. Two texts are equal exactly when their forms are.
std::string visible(std::string_view bytes);

// The bytes in one line, shown as visible() shows them but for a line end, which shows as \n.
std::string escaped(std::string_view bytes);

// Whether a byte is one that no view shows as it is, but as \xNN: a control byte other than a
// tab or a line end, or a byte outside ASCII.
bool unprintable(char c);

// The bytes of a file, the first `atMost` of them where that is not 0; throws
// std::runtime_error when it cannot be read.
std::string readFile(std::string const& path, std::size_t atMost = 0);

} // namespace harness
