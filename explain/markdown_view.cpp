#include "markdown_view.h"

#include "lines.h"
#include "visible.h"

#include <algorithm>
#include <ostream>
#include <string_view>

namespace {

// The longest run of backticks in `text`, which a Markdown fence or code span must outrun.
std::size_t longestBackticks(std::string_view text)
{
    std::size_t longest = 0;
    std::size_t run = 0;
    for (char const c : text) {
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Text for Markdown, as in a cell of its table: its | escaped, and < and & as entities, so that
// a name such as <b>.cpp is shown and not taken for HTML.
std::string cell(std::string_view text)
{
    std::string result;
    for (char const c : harness::validUtf8(text)) {
        result += c == '|'   ? std::string("\\|")
                  : c == '<' ? std::string("&lt;")
                  : c == '&' ? std::string("&amp;")
                             : std::string(1, c);
    }
    return result;
}

// A code span's text, in which Markdown takes nothing for HTML: only its | is escaped.
std::string spanned(std::string_view text)
{
    std::string result;
    for (char const c : harness::validUtf8(text)) {
        result += c == '|' ? std::string("\\|") : std::string(1, c);
    }
    return result;
}

// A code span in Markdown that holds `text` whatever backticks it has, in a table cell.
std::string codeSpan(std::string_view text)
{
    std::string const fence(longestBackticks(text) + 1, '`');
    bool const pad = !text.empty() && (text.front() == '`' || text.back() == '`');
    return fence + (pad ? " " : "") + spanned(text) + (pad ? " " : "") + fence;
}

} // namespace

void writeMarkdown(std::ostream& out, Explained const& page)
{
    out << "## " << cell(page.title) << "\n\n" << cell(page.heading) << "\n\n";
    std::vector<std::string> leftOut = page.notes;
    if (!page.leftOut.empty()) {
        leftOut.insert(leftOut.begin(), page.leftOut);
    }
    for (std::string const& note : leftOut) {
        out << "(" << cell(note) << ")\n\n";
    }
    // The output as it is, in a fence longer than any run of backticks in it; a byte that no
    // view shows as it is shows as explain shows it.
    std::string const shown = harness::printable(page.transcript);
    std::string const fence(std::max<std::size_t>(3, longestBackticks(page.transcript) + 1), '`');
    out << fence << "text\n" << shown;
    bool const ends = page.transcript.empty() || page.transcript.back() == '\n';
    out << (ends ? "" : "\n") << fence << "\n\n";
    if (!ends) {
        out << "(the output does not end in a line end)\n\n";
    }
    if (!page.cut.empty()) {
        out << "(" << cell(page.cut) << ")\n\n";
    }
    out << "| byte | event | cause | source line |\n| ---: | --- | --- | --- |\n";
    for (Mark const& mark : page.marks) {
        if (mark.fold) { // the fold's own words, in the event's cell
            out << "| " << mark.at << " | " << cell(mark.said) << " | | |\n";
            continue;
        }
        Reason const& reason = mark.reason();
        std::string line = cell(reason.where);
        if (!reason.text.empty()) {
            line += ": " + codeSpan(reason.text);
        }
        out << "| " << mark.at << " | " << cell(mark.said) << " | " << cell(reason.why) << " | "
            << line << " |\n";
    }
    out << "\n";
    if (!page.listed.empty()) {
        // Each step as the text view has it: where, its line, and what it made, changed or
        // hides, one to a line of its cell.
        out << "| step | byte | where | line | made, changed or hides |\n"
               "| ---: | ---: | --- | --- | --- |\n";
        for (Step const& step : page.listed) {
            std::string const& text = step.text;
            if (!step.fold.empty()) {
                out << "| | " << step.at << " | " << cell(step.fold) << " | |";
            } else {
                out << "| " << step.number << " | " << step.at << " | " << cell(placeOf(step))
                    << " | " << (text.empty() ? "" : codeSpan(text)) << " |";
            }
            char const* between = " ";
            for (std::string const& change : step.changes) {
                out << between << cell(change);
                between = "<br>";
            }
            out << " |\n";
        }
        out << "\n";
    }
    for (std::string const& ending : page.ending) {
        out << "(" << cell(ending) << ")\n\n";
    }
    out << cell(page.totals.said) << "\n";
}

void writeMarkdown(std::ostream& out, Compared const& page)
{
    std::vector<std::string> const lines = comparedLines(page);
    out << "## " << cell(page.title) << "\n\n" << cell(page.heading) << "\n\n";
    for (std::string const& note : page.notes) {
        out << "(" << cell(note) << ")\n\n";
    }
    // The signs are a diff's: a renderer colours the rows of each run.
    std::size_t longest = 0;
    for (std::string const& line : lines) {
        longest = std::max(longest, longestBackticks(line));
    }
    std::string const fence(std::max<std::size_t>(3, longest + 1), '`');
    out << fence << "diff\n";
    for (std::string const& line : lines) {
        out << line << "\n";
    }
    out << fence << "\n\n";
    for (std::string const& totals : totalsOf(page)) {
        out << cell(totals) << "\n\n";
    }
}
