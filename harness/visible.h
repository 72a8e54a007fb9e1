// Bytes as a reader sees them, for the suite's comparisons and explain's rows, and the bytes of
// a file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace harness {

// The bytes made readable: a tab shows as \t, a backslash as \\, a valid UTF-8 character as it
// is, other control bytes and each byte outside ASCII that is no part of a valid UTF-8 character
// (or is part of a control one) as \xNN, and every line end as $ and a newline, so trailing
// blanks and a missing final newline show. Two texts are equal exactly when their forms are.
std::string visible(std::string_view bytes);

// The bytes in one line, shown as visible() shows them but for a line end, which shows as \n.
std::string escaped(std::string_view bytes);

// The bytes as they are, but for those that visible() shows as \xNN, which show so too: for
// a view that shows tabs, backslashes and line ends as they are.
std::string printable(std::string_view bytes);

// The bytes with each one that is no part of a valid UTF-8 character as \xNN, and the rest as
// they are: valid UTF-8 whatever the bytes.
std::string validUtf8(std::string_view bytes);

// The length of the valid UTF-8 character of two to four bytes that `bytes` begins with, or 0
// where it begins with none: an ASCII byte, a lone continuation byte, a character cut short, an
// overlong form, a surrogate or a code point above U+10FFFF.
std::size_t utf8Length(std::string_view bytes);

// The bytes of a file, the first `atMost` of them where that is not 0; throws
// std::runtime_error when it cannot be read.
std::string readFile(std::string const& path, std::size_t atMost = 0);

} // namespace harness
