// The rows of a transcript with a line that comes again and again folded, as an endless loop
// writes it: its first rows, then a line that counts the rest.
#include "marks.h"

#include <ostream>

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a range of bytes, from and to, in order
void showFoldingRows(std::ostream& out, std::string_view transcript, std::size_t from,
                     std::size_t to, bool dim)
{
    std::size_t shown = from; // the rows before it are written
    for (std::size_t line = from; line < to;) {
        std::size_t const end = transcript.find('\n', line);
        if (end == std::string_view::npos || end >= to) {
            break;
        }
        std::string_view const text = transcript.substr(line, end + 1 - line);
        std::size_t next = end + 1;
        std::size_t count = 1;
        for (; next + text.size() <= to && transcript.compare(next, text.size(), text) == 0;
             next += text.size()) {
            ++count;
        }
        if (count >= passesShown + foldedAtLeast) {
            std::size_t const folded = line + passesShown * text.size();
            showRows(out, transcript.substr(shown, folded - shown));
            out << (dim ? "\033[2m" : "") << "  ... and " << grouped(count - passesShown)
                << " more rows like these, to byte " << grouped(next) << (dim ? "\033[0m" : "")
                << "\n";
            shown = next;
        }
        line = next;
    }
    if (shown < to) {
        showRows(out, transcript.substr(shown, to - shown));
    }
}
