// The transcript as rows of text, as the text view and a compare show it: a row shows a line end
// as $, so trailing blanks show, and one that stops before its line ends ends in a backslash.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string_view>

// No line of explain's text is wider.
inline constexpr std::size_t textWidth = 100;

// Writes `bytes` of a transcript as text rows, each after `sign`: a row that stops before its
// line ends (at the end of `bytes`, or at 100 columns) ends in a backslash.
void showRows(std::ostream& out, std::string_view bytes, char sign = ' ');

// Writes bytes [from, to) of `transcript` as showRows does, but for a line that comes again and
// again (passesShown + foldedAtLeast times or more in a row): its first passesShown rows, then one
// line that counts the rest and says the byte where they end, dimmed where `dim` says.
void showFoldingRows(std::ostream& out, std::string_view transcript, std::size_t from,
                     std::size_t to, bool dim);
