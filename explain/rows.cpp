/*
 * Turns a transcript into text rows and folds long repeats. showFoldingRows walks its range line
 * by line, counts equal neighbours, and hands the stretches between folds to showRows, which
 * breaks them into rows. No state outlives a call, so a row still open at the end of one stretch
 * is closed there.
 */
#include "rows.h"

#include "marks.h"
#include "visible.h"

#include <algorithm>
#include <ostream>
#include <string>

void showRows(std::ostream& out, std::string_view bytes, char sign)
{
    std::string row;
    std::size_t columns = 0; // the row's width: a UTF-8 character as one column
    auto const endRow = [&](char const* end) {
        out << sign << " | " << row << end << "\n";
        row.clear();
        columns = 0;
    };
    for (std::size_t i = 0; i < bytes.size();) {
        if (bytes[i] == '\n') {
            endRow("$");
            ++i;
            continue;
        }
        // A character whole, never cut between two rows.
        std::size_t const length = std::max<std::size_t>(harness::utf8Length(bytes.substr(i)), 1);
        std::string const shown = harness::visible(bytes.substr(i, length));
        // A multibyte character that comes back at its own length counts as one column; an escape
        // counts each character it is spelled with.
        std::size_t const wide = shown.size() == length && length > 1 ? 1 : shown.size();
        // The 4 is the sign and " | ", the 1 the end mark: 95 columns of content make exactly 100.
        if (4 + columns + wide + 1 > textWidth) {
            endRow("\\");
        }
        row += shown;
        columns += wide;
        i += length;
    }
    if (!row.empty()) {
        endRow("\\");
    }
}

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
        // The text compared includes its line end, so "ab" does not match the start of "abc". Ten
        // "ab" lines from byte 0 give a count of 10 and `next` at 30.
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
        // A repeat too short to fold is passed over too, but `shown` stays behind it, so a later
        // showRows writes it.
        line = next;
    }
    if (shown < to) {
        showRows(out, transcript.substr(shown, to - shown));
    }
}
