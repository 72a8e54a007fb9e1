/*
 * Prints an explained run, or a comparison, to a stream as plain lines. For a run, the timeline
 * sets the order: each entry either spans bytes of the transcript or indexes a mark or a step, so
 * output and events interleave as listed. Remarks in parentheses go around it, and the totals come
 * last.
 */
#include "text_view.h"

#include "lines.h"
#include "rows.h"

#include <ostream>
#include <string>
#include <string_view>

namespace {

void writeLines(std::ostream& out, std::vector<std::string> const& lines, bool dim)
{
    for (std::string const& line : lines) {
        // The reset comes before the line end, so dimming covers one line and can't run on into
        // the rows that follow.
        out << (dim ? "\033[2m" : "") << "  " << line << (dim ? "\033[0m" : "") << "\n";
    }
}

} // namespace

void writeText(std::ostream& out, Explained const& run, bool dim)
{
    out << run.heading << "\n";
    if (!run.leftOut.empty()) {
        out << "(" << run.leftOut << ")\n";
    }
    for (std::string const& note : run.notes) {
        out << "(" << note << ")\n";
    }
    for (Entry const& entry : run.timeline) {
        switch (entry.kind) {
        case Entry::Kind::Rows:
            if (run.foldRows) {
                showFoldingRows(out, run.transcript, entry.from, entry.to, dim);
            } else {
                // substr takes a length, not an end: an entry from 10 to 25 shows 15 bytes, and
                // the view copies none of them.
                showRows(
                    out,
                    std::string_view(run.transcript).substr(entry.from, entry.to - entry.from));
            }
            break;
        case Entry::Kind::Mark:
            writeLines(out, linesOf(run.marks.at(entry.index)), dim);
            break;
        case Entry::Kind::Step:
            writeLines(out, linesOf(run.listed.at(entry.index)), dim);
            break;
        }
    }
    if (!run.cut.empty()) {
        out << "(" << run.cut << ")\n";
    }
    for (std::string const& ending : run.ending) {
        out << "(" << ending << ")\n";
    }
    out << run.totals.said << "\n";
}

void writeText(std::ostream& out, Compared const& compared, bool dim)
{
    out << compared.title << ": " << compared.heading << "\n";
    for (std::string const& note : compared.notes) {
        out << "(" << note << ")\n";
    }
    showCompared(out, compared, dim);
    for (std::string const& line : totalsOf(compared)) {
        out << line << "\n";
    }
}
