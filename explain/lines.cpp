/*
 * Turns marks, steps and compares into lines of text. The linesOf functions lay out one mark or
 * step without a sign, and showCompared puts the signs before what they return. It writes rows and
 * marks first, then the endings, then the steps if the compare has them. comparedLines runs
 * showCompared into a string and splits it, so both give the same text. Totals are not part of
 * that output: a caller gets them from totalsOf.
 */
#include "lines.h"

#include "rows.h"
#include "visible.h"

#include <ostream>
#include <sstream>
#include <string_view>

std::vector<std::string> linesOf(Mark const& mark)
{
    if (mark.fold) {
        // Where the fold's words do not fit in a line, its place goes on a line of its own.
        if (2 + mark.said.size() <= textWidth || mark.fold->place.size() + 2 > mark.said.size()) {
            // The second test keeps the subtraction below from wrapping round when the place is
            // longer than the words.
            return {mark.said};
        }
        // A fold's words end in a comma, a space and its place, so both are cut off and the comma
        // put back: of 120 bytes with a place of 40, the first line keeps 78 and a comma.
        return {mark.said.substr(0, mark.said.size() - mark.fold->place.size() - 2) + ",",
                "      " + mark.fold->place};
    }
    std::vector<std::string> lines = {"@ byte " + std::to_string(mark.at) + ": " + mark.said};
    auto const add = [&](std::string_view glue, std::string const& piece, char const* alone) {
        if (piece.empty()) {
            return;
        }
        // The 2 is for the sign and space that showCompared puts in front. The fit is tried
        // against the newest line, so a piece can also join one that an earlier piece began.
        if (2 + lines.back().size() + glue.size() + piece.size() <= textWidth) {
            lines.back() += std::string(glue) + piece;
            return;
        }
        std::string own = "      " + std::string(alone) + piece;
        // At a width of 100, a longer piece keeps 95 bytes and gets three dots: 98, and 100 with
        // its sign and space.
        lines.push_back(own.size() + 2 <= textWidth ? own : own.substr(0, textWidth - 5) + "...");
    };
    add(", ", mark.reason().why, "");
    add(" at ", mark.reason().where, "at ");
    add(": ", mark.reason().text, "");
    return lines;
}

std::vector<std::string> linesOf(Step const& step)
{
    std::vector<std::string> lines = {!step.fold.empty()
                                          ? "> " + step.fold
                                          : "> " + harness::escaped(placeOf(step)) +
                                                (step.text.empty() ? "" : ": " + step.text)};
    for (std::string const& change : step.changes) {
        lines.push_back("    " + harness::escaped(change));
    }
    return lines;
}

void showCompared(std::ostream& out, Compared const& compared, bool dim)
{
    for (Aligned const& line : compared.lines) {
        if (line.row) {
            showRows(out,
                     std::string_view(compared.transcripts.at(line.run))
                         .substr(line.from, line.to - line.from),
                     line.sign);
            continue;
        }
        // Only the mark's first line, the one that names its byte, gets this.
        std::string const moved =
            line.movedTo     ? " (moved to byte " + std::to_string(*line.movedTo) + ")"
            : line.movedFrom ? " (moved from byte " + std::to_string(*line.movedFrom) + ")"
                             : "";
        std::vector<std::string> const lines = linesOf(compared.marks.at(line.run).at(line.mark));
        for (std::size_t k = 0; k < lines.size(); ++k) {
            out << (dim ? "\033[2m" : "") << line.sign << ' ' << lines[k] << (k == 0 ? moved : "")
                << (dim ? "\033[0m" : "") << "\n";
        }
    }
    for (std::size_t k = 0; k < 2; ++k) {
        for (std::string const& ending : compared.endings.at(k)) {
            out << (k == 0 ? "- (" : "+ (") << ending << ")\n";
        }
    }
    if (!compared.stepped) {
        return;
    }
    out << (dim ? "\033[2m" : "") << "  steps > of both, - only in " << compared.names[0]
        << ", + only in " << compared.names[1] << (dim ? "\033[0m" : "") << "\n";
    for (AlignedStep const& line : compared.stepLines) {
        // A step of both runs is shown as the first run has it; a line without a first index must
        // have a second.
        Step const& step =
            line.first ? compared.steps[0].at(*line.first) : compared.steps[1].at(*line.second);
        // Only the heading line is taken, since the changes follow below with signs of their own.
        std::string shown = linesOf(step).front();
        // A step of both at other lines of their files says the second's line too.
        if (line.first && line.second && step.fold.empty()) {
            if (Step const& other = compared.steps[1].at(*line.second); other.line != step.line) {
                shown = "> " + harness::escaped(placeOf(step)) + " (line " +
                        std::to_string(other.line) + " in " + compared.names[1] + ")" +
                        (step.text.empty() ? "" : ": " + step.text);
            }
        }
        out << (dim ? "\033[2m" : "") << line.sign << ' ' << shown << (dim ? "\033[0m" : "")
            << "\n";
        for (AlignedStep::Change const& change : line.changes) {
            out << (dim ? "\033[2m" : "") << change.sign << "     " << harness::escaped(change.said)
                << (dim ? "\033[0m" : "") << "\n";
        }
    }
}

std::vector<std::string> totalsOf(Compared const& compared)
{
    std::string const& first = compared.totals[0].said;
    std::string const& second = compared.totals[1].said;
    if (first == second) {
        return {"both: " + first};
    }
    return {"- " + compared.names[0] + ": " + first, "+ " + compared.names[1] + ": " + second};
}

// A compare's rows, marks and endings as the text view has them, each after its sign.
std::vector<std::string> comparedLines(Compared const& compared)
{
    std::stringstream shown;
    // Undimmed, so that no escape codes end up in the lines.
    showCompared(shown, compared, false);
    std::vector<std::string> lines;
    for (std::string line; std::getline(shown, line);) {
        lines.push_back(line);
    }
    return lines;
}
