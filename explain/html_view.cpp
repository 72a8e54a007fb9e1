#include "html_view.h"

#include "lines.h"
#include "page_parts.h"
#include "visible.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>

namespace {

#include "page_assets.inc" // the page's style and scripts: pageStyle, pageScript, ...

// The rows and marks of a long transcript in groups, each of which the browser lays out only
// once it comes into view, so that a page of any length opens at once; a short one, whose rows
// and marks are all the transcript's own children, has none.
class Chunks {
  public:
    Chunks(std::ostream& out, std::size_t items) : out_(out), on_(items > chunked) {}
    Chunks(Chunks const&) = delete;
    Chunks& operator=(Chunks const&) = delete;
    ~Chunks()
    {
        if (open_) {
            out_ << "</div>\n";
        }
    }

    // Before each row or mark: a group ends after `size` of them, and the next begins.
    void next()
    {
        if (!on_) {
            return;
        }
        if (open_ && count_ % size == 0) {
            out_ << "</div>\n";
            open_ = false;
        }
        if (!open_) {
            out_ << R"(<div class="chunk">)"
                 << "\n";
            open_ = true;
        }
        ++count_;
    }

  private:
    static constexpr std::size_t chunked = 2000; // the rows and marks that need no groups
    static constexpr std::size_t size = 400;
    std::ostream& out_;
    bool on_;
    bool open_ = false;
    std::size_t count_ = 0;
};

// Bytes [from, to) of the transcript as rows: one piece for each line of output, or for its part
// between two marks, which ends in a backslash as the text view's rows do. `row` is the number
// of the row that byte `from` is in, and is moved on to that of byte `to`.
void rows(std::ostream& out, std::string_view transcript, std::size_t from, std::size_t to,
          std::size_t& row, Chunks& chunks)
{
    while (from < to) {
        chunks.next();
        std::size_t const lineEnd = transcript.find('\n', from);
        std::size_t const end = std::min(lineEnd == std::string_view::npos ? to : lineEnd + 1, to);
        std::string_view piece = transcript.substr(from, end - from);
        bool const ends = !piece.empty() && piece.back() == '\n';
        if (ends) {
            piece.remove_suffix(1);
        }
        out << R"(<div class="row" data-row=")" << row << R"(" data-end=")" << end
            << R"(" tabindex="0">)" << html(harness::escaped(piece))
            << (ends ? R"(<span class="end">$</span>)" : R"(<span class="end">\</span>)")
            << "</div>\n";
        row += ends ? 1 : 0;
        from = end;
    }
}

// What a mark or a fold says of the steps before it, on a page with steps: their count.
std::string stepsAttribute(std::size_t stepsBefore)
{
    return stepsBefore == noSteps ? std::string()
                                  : R"( data-steps=")" + std::to_string(stepsBefore) + R"(")";
}

// Where a mark stands: the row of its last byte, by which a write is predicted, and, on a page
// with steps, the count of steps before it.
struct MarkPlace {
    std::size_t lastRow;
    std::size_t stepsBefore = noSteps;
    std::optional<std::size_t> index = {}; // among the run's marks, for a heap block's link
};

// A mark, with what it carries of its place.
void writeMark(std::ostream& out, Mark const& mark, Sources const& sources, MarkPlace place)
{
    Reason const& reason = mark.reason();
    out << R"(<div class="mark )" << kindName(mark.kind) << R"(")";
    if (place.index) {
        out << R"( id="mark-)" << *place.index << R"(")";
    }
    out << R"( data-kind=")" << kindName(mark.kind) << R"(" data-at=")" << mark.at << R"(")"
        << stepsAttribute(place.stepsBefore);
    if (mark.kind == Happening::Kind::Write && mark.at > 0) {
        out << R"( data-row=")" << place.lastRow << R"(")";
    }
    std::string const own = sources.place(reason.file, reason.line);
    std::string const caller = sources.place(reason.callerFile, reason.callerLine);
    if (!own.empty()) {
        out << R"( data-src=")" << own << R"(")";
    }
    if (!caller.empty()) {
        out << R"( data-caller=")" << caller << R"(")";
    }
    out << R"( tabindex="0"><span class="at">@ byte )" << mark.at << ":</span> " << html(mark.said);
    if (!reason.why.empty()) {
        out << R"(, <span class="why">)" << html(reason.why) << "</span>";
    }
    if (!reason.where.empty()) {
        out << R"( at <span class="where">)" << html(reason.where) << "</span>";
    }
    if (!reason.text.empty()) {
        out << ": <code>" << html(reason.text) << "</code>";
    }
    out << "</div>\n";
}

// The row of the last byte before each mark, counted on from the last one asked for, as the marks
// come in the order of their bytes.
class RowOf {
  public:
    explicit RowOf(std::string_view transcript) : transcript_(transcript) {}

    std::size_t operator()(std::size_t at)
    {
        for (; at_ < at && at_ < transcript_.size(); ++at_) {
            row_ += transcript_[at_] == '\n' ? 1U : 0U;
        }
        bool const afterLineEnd = at > 0 && at <= transcript_.size() && transcript_[at - 1] == '\n';
        return row_ - (afterLineEnd ? 1 : 0);
    }

  private:
    std::string_view transcript_;
    std::size_t at_ = 0;
    std::size_t row_ = 0;
};

// A fold: the line that counts the marks it stands for, which opens on a click to list them.
void writeFold(std::ostream& out, Mark const& fold, Sources const& sources,
               std::string_view transcript, std::size_t stepsBefore)
{
    // The rows after which its writes fell, as ranges ("3-99999"), for Reveal to score.
    RowOf rowOf(transcript);
    std::vector<std::size_t> writeRows;
    Fold const& folded = *fold.fold;
    for (std::size_t const at : folded.writesAt) {
        writeRows.push_back(rowOf(at));
    }
    std::string rows;
    for (std::size_t i = 0; i < writeRows.size();) {
        std::size_t const first = writeRows[i];
        std::size_t last = first;
        for (++i; i < writeRows.size() && writeRows[i] <= last + 1; ++i) {
            last = writeRows[i];
        }
        rows += (rows.empty() ? "" : ",") + std::to_string(first) +
                (last == first ? "" : "-" + std::to_string(last));
    }
    out << R"(<details class="fold" data-at=")" << fold.at << R"(")" << stepsAttribute(stepsBefore);
    if (!rows.empty()) {
        out << R"( data-rows=")" << rows << R"(")";
    }
    out << "><summary>" << html(fold.said);
    if (folded.listed.size() < folded.count) {
        out << " (the first " << folded.listed.size() << " are listed)";
    }
    out << "</summary>\n";
    rowOf = RowOf(transcript);
    for (Mark const& listed : folded.listed) {
        writeMark(out, listed, sources, {rowOf(listed.at)});
    }
    out << "</details>\n";
}

// The live allocations at each byte of the transcript, as a step line, and the writes as ticks
// under it, on one axis; a fold's marks are drawn as the rest.
void writeStrip(std::ostream& out, std::vector<Mark> const& folded, std::size_t bytes)
{
    std::vector<Mark> marks;
    for (Mark const& mark : folded) {
        if (mark.fold) {
            marks.insert(marks.end(), mark.fold->listed.begin(), mark.fold->listed.end());
        } else {
            marks.push_back(mark);
        }
    }
    // The blocks live in the program's own process: a forked child counts those of its own copy.
    marks.erase(
        std::remove_if(marks.begin(), marks.end(), [](Mark const& mark) { return mark.forked; }),
        marks.end());
    constexpr int width = 1000; // in the picture's own units, which the page scales
    constexpr int height = 60;
    long most = 0;
    for (Mark const& mark : marks) {
        most = std::max(most, mark.live);
    }
    auto const x = [&](std::size_t at) {
        return std::to_string(
            bytes == 0 ? 0.0 : static_cast<double>(at) * width / static_cast<double>(bytes));
    };
    auto const y = [&](long live) {
        return std::to_string(height - (most == 0 ? 0.0
                                                  : static_cast<double>(live) * (height - 4) /
                                                        static_cast<double>(most)));
    };
    std::string step = "M0," + y(0);
    std::string ticks;
    for (Mark const& mark : marks) {
        if (mark.kind == Happening::Kind::Allocation || mark.kind == Happening::Kind::Release) {
            step += " H" + x(mark.at) + " V" + y(mark.live);
        } else if (mark.kind == Happening::Kind::Write) {
            ticks += "M" + x(mark.at) + "," + std::to_string(height + 4) + " v12 ";
        }
    }
    step += " H" + std::to_string(width);
    auto const label = [&](std::string const& at, std::string const& row, char const* anchor,
                           std::string const& text) {
        out << R"(<text x=")" << at << R"(" y=")" << row << R"(" text-anchor=")" << anchor
            << R"(">)" << text << "</text>\n";
    };
    out << R"(<figure class="strip"><figcaption>)"
        << "Blocks live at each byte of the output (at most " << most
        << "), and the writes as ticks under it, from byte 0 to byte " << bytes << "</figcaption>\n"
        << R"(<svg viewBox="-40 -8 1080 90" role="img" )"
        << R"(aria-label="blocks live and writes over the bytes of the output">)"
        << "\n"
        << R"(<path class="axis" d="M0,)" << height << " H" << width << R"("/>)"
        << "\n"
        << R"(<path class="live" d=")" << step << R"("/>)"
        << "\n"
        << R"(<path class="ticks" d=")" << ticks << R"("/>)"
        << "\n";
    label("-6", y(most), "end", std::to_string(most));
    label("-6", y(0), "end", "0");
    label("0", "80", "start", "byte 0");
    label(std::to_string(width), "80", "end", "byte " + std::to_string(bytes));
    out << "</svg></figure>\n";
}

} // namespace

void writeHtml(std::ostream& out, Explained const& page)
{
    std::vector<std::size_t> const stepsBeforeMarks = stepsBefore(page.marks, page.steps);
    Sources const sources(page.source, page.marks, page.steps);
    bool const stepping = !page.steps.empty();
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>"
        << html(page.title) << "</title>\n<style>\n"
        << pageStyle << "</style>\n</head>\n<body>\n<header>\n<h1>" << html(page.title)
        << "</h1>\n<p class=\"heading\">" << html(page.heading) << "</p>\n";
    std::vector<std::string> leftOut = page.notes;
    if (!page.leftOut.empty()) {
        leftOut.insert(leftOut.begin(), page.leftOut);
    }
    for (std::string const& note : leftOut) {
        out << R"(<p class="left-out">()" << html(note) << ")</p>\n";
    }
    out << R"(<div class="controls"><label><input type="checkbox" id="predict"> Predict, )"
           R"(then reveal</label> <button type="button" id="reveal" disabled>Reveal</button> )"
           "<output id=\"score\"></output>\n<p class=\"how\">With Predict on, the marks are "
           "hidden: choose the rows of output after which you expect a write, and the source "
           "lines you expect to allocate, then Reveal.</p></div>\n<p class=\"worksheet\">Tick the "
           "box of each row of output after which you expect a write, and of each source line "
           "that you expect to allocate.</p>\n</header>\n";
    writeStrip(out, page.marks, page.transcript.size());
    out << (stepping ? "<main class=\"stepping\">\n" : "<main>\n")
        << "<section class=\"source\" aria-label=\"source\">\n";
    sources.write(out);
    out << "</section>\n";
    if (stepping) {
        writeStepper(out, page.steps.size());
    }
    out << "<section class=\"transcript\" aria-label=\"output\">\n";
    std::size_t at = 0;
    std::size_t row = 0;
    auto chunks = std::make_unique<Chunks>(
        out, page.marks.size() + static_cast<std::size_t>(std::count(page.transcript.begin(),
                                                                     page.transcript.end(), '\n')));
    // The rows up to byte `to`, cut where a step stands too, so that a step shows the output
    // written before it to the byte.
    std::size_t nextStep = 0;
    auto const rowsTo = [&](std::size_t to) {
        for (; nextStep < page.steps.size() && page.steps[nextStep].at <= to; ++nextStep) {
            std::size_t const stands = std::min(page.steps[nextStep].at, page.transcript.size());
            rows(out, page.transcript, at, std::max(at, stands), row, *chunks);
            at = std::max(at, stands);
        }
        rows(out, page.transcript, at, std::max(at, to), row, *chunks);
        at = std::max(at, to);
    };
    for (std::size_t m = 0; m < page.marks.size(); ++m) {
        Mark const& mark = page.marks[m];
        rowsTo(mark.at);
        chunks->next();
        bool const afterLineEnd = at > 0 && page.transcript[at - 1] == '\n';
        std::size_t const before = stepping ? stepsBeforeMarks.at(m) : noSteps;
        if (mark.fold) {
            writeFold(out, mark, sources, page.transcript, before);
        } else {
            writeMark(out, mark, sources, {row - (afterLineEnd ? 1 : 0), before, m});
        }
    }
    rowsTo(page.transcript.size());
    chunks.reset(); // the last group ends
    if (!page.cut.empty()) {
        out << R"(<p class="cut">()" << html(page.cut) << ")</p>\n";
    }
    for (std::string const& ending : page.ending) {
        out << R"(<p class="ending">()" << html(ending) << ")</p>\n";
    }
    out << "</section>\n</main>\n<footer>\n<p class=\"totals\">" << html(page.totals.said)
        << "</p>\n<h2>Legend</h2>\n<pre class=\"legend\">" << html(page.legend)
        << "</pre>\n</footer>\n";
    if (stepping) {
        writeStepsData(out, page.steps, sources, page.marks);
    }
    out << "<script>\n" << pageScript << "</script>\n";
    if (stepping) {
        out << "<script>\n" << stepperScript << "</script>\n";
    }
    out << "</body>\n</html>\n";
}

void writeHtml(std::ostream& out, Compared const& page)
{
    std::vector<std::string> const lines = comparedLines(page);
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>"
        << html(page.title) << "</title>\n<style>\n"
        << pageStyle << "</style>\n</head>\n<body>\n<header>\n<h1>" << html(page.title)
        << "</h1>\n<p class=\"heading\">" << html(page.heading) << "</p>\n";
    for (std::string const& note : page.notes) {
        out << R"(<p class="left-out">()" << html(note) << ")</p>\n";
    }
    out << "</header>\n<pre class=\"compared\">";
    for (std::string const& line : lines) {
        char const sign = line.empty() ? ' ' : line.front();
        char const* const run = sign == '-' ? "first" : sign == '+' ? "second" : "both";
        out << R"(<span class=")" << run << R"(">)" << html(line) << "</span>\n";
    }
    out << "</pre>\n";
    bool const stepping = page.stepped && !page.stepLines.empty();
    if (stepping) {
        writeComparedSteps(out, page);
    }
    out << "<footer>\n";
    for (std::string const& totals : totalsOf(page)) {
        out << R"(<p class="totals">)" << html(totals) << "</p>\n";
    }
    out << "</footer>\n";
    if (stepping) {
        out << "<script>\n" << comparedStepsScript << "</script>\n";
    }
    out << "</body>\n</html>\n";
}
