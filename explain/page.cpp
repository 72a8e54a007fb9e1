#include "page.h"

#include "harness.h"
#include "json.h"
#include "lines.h"
#include "request.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace {

#include "page_assets.inc" // the page's style and script: pageStyle, pageScript

std::string html(std::string_view text)
{
    std::string result;
    for (char const c : harness::validUtf8(text)) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

// A mark of a page without steps.
constexpr std::size_t noSteps = static_cast<std::size_t>(-1);

// The program's own source files that the page shows: its main one first, then every other that
// a mark names, each by the index that its lines' ids carry.
class Sources {
  public:
    Sources(std::string const& main, std::vector<Mark> const& marks, std::vector<Step> const& steps)
    {
        add(main);
        for (Step const& step : steps) {
            add(step.file);
        }
        for (Mark const& mark : marks) {
            add(mark.reason.file);
            add(mark.reason.callerFile);
            if (mark.fold) {
                for (Mark const& listed : mark.fold->listed) {
                    add(listed.reason.file);
                    add(listed.reason.callerFile);
                }
            }
        }
    }

    // "F:L" for line L of file F, or empty where the page does not show that file.
    std::string place(std::string const& file, int line) const
    {
        auto const found = index_.find(key(file));
        return found == index_.end() || line <= 0
                   ? std::string()
                   : std::to_string(found->second) + ":" + std::to_string(line);
    }

    void write(std::ostream& out) const
    {
        if (files_.empty()) {
            out << "<p class=\"missing\">(the program's source is not on this machine)</p>\n";
        }
        for (std::size_t f = 0; f < files_.size(); ++f) {
            out << R"(<figure class="file"><figcaption>)" << html(files_[f].name)
                << "</figcaption>\n";
            std::string_view text = files_[f].text;
            for (int line = 1; !text.empty(); ++line) {
                std::size_t const end = std::min(text.find('\n'), text.size());
                std::string const at = std::to_string(f) + "-" + std::to_string(line);
                out << R"(<div class="line" id="L)" << at << R"(" data-src=")" << f << ":" << line
                    << R"(" tabindex="0"><span class="no">)" << line << "</span><code>"
                    << html(text.substr(0, end)) << "</code></div>\n";
                text.remove_prefix(std::min(end + 1, text.size()));
            }
            out << "</figure>\n";
        }
    }

  private:
    struct File {
        std::string name;
        std::string text;
    };
    std::vector<File> files_;
    std::map<std::string, std::size_t> index_;
    mutable std::map<std::string, std::string> keys_;

    // Each path is made canonical once, however many marks name it.
    std::string key(std::string const& path) const
    {
        auto found = keys_.find(path);
        if (found == keys_.end()) {
            std::error_code ignored;
            found = keys_.emplace(path, std::filesystem::weakly_canonical(path, ignored).string())
                        .first;
        }
        return found->second;
    }

    void add(std::string const& path)
    {
        if (path.empty() || index_.count(key(path)) != 0) {
            return;
        }
        try {
            files_.push_back({std::filesystem::path(path).filename().string(),
                              harness::readFile(path, shownAtMost)});
            index_.emplace(key(path), files_.size() - 1);
        } catch (std::runtime_error const&) {
            // a file that cannot be read is named by its marks, and not shown
        }
    }
};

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
};

// A mark, with what it carries of its place.
void writeMark(std::ostream& out, Mark const& mark, Sources const& sources, MarkPlace place)
{
    Reason const& reason = mark.reason;
    out << R"(<div class="mark )" << kindName(mark.kind) << R"(" data-kind=")"
        << kindName(mark.kind) << R"(" data-at=")" << mark.at << R"(")"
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

// Text as a JSON string in a page's script.
std::string json(std::string_view text)
{
    return jsonString(text, Json::InScript);
}

// The heap blocks of a step, as JSON, for the stepper to draw beside its frames.
void writeHeapData(std::ostream& out, std::vector<StepBlock> const& heap)
{
    out << ",\"heap\":[";
    char const* next = "";
    for (StepBlock const& block : heap) {
        out << next << "{\"address\":" << json(block.address) << ",\"bytes\":" << block.bytes
            << ",\"type\":" << json(block.type) << ",\"value\":" << json(block.value)
            << ",\"size\":" << block.size << ",\"slots\":" << block.slots
            << ",\"live\":" << (block.live ? "true" : "false") << ",\"parts\":[";
        next = ",";
        char const* between = "";
        for (StepBlock::Part const& part : block.parts) {
            out << between << "{\"label\":" << json(part.label) << ",\"value\":" << json(part.value)
                << ",\"address\":" << json(part.address) << ",\"target\":" << json(part.target)
                << "}";
            between = ",";
        }
        out << "]}";
    }
    out << "]";
}

// The steps for the page's stepper, as JSON: for each, its place among the page's source lines,
// the text view's words for it, the bytes written before it, and the state of its frames and of
// the heap blocks they reach.
void writeStepsData(std::ostream& out, std::vector<Step> const& steps, Sources const& sources)
{
    out << R"(<script type="application/json" id="steps">[)";
    char const* comma = "";
    for (Step const& step : steps) {
        out << comma << "\n{\"place\":" << json(sources.place(step.file, step.line))
            << ",\"where\":" << json(placeOf(step)) << ",\"text\":" << json(step.text)
            << ",\"at\":" << step.at << ",\"did\":[";
        char const* next = "";
        for (std::string const& change : step.changes) {
            out << next << json(change);
            next = ",";
        }
        out << "],\"frames\":[";
        next = "";
        for (StepFrame const& frame : step.frames) {
            out << next << "{\"function\":" << json(frame.function) << ",\"variables\":[";
            next = ",";
            char const* between = "";
            for (StepVariable const& variable : frame.variables) {
                out << between << "{\"name\":" << json(variable.name)
                    << ",\"kind\":" << json(variable.kind) << ",\"value\":" << json(variable.value)
                    << ",\"address\":" << json(variable.address)
                    << ",\"target\":" << json(variable.target)
                    << ",\"hidden\":" << (variable.hidden ? "true" : "false")
                    << ",\"link\":" << json(variable.link) << ",\"elements\":[";
                between = ",";
                char const* element = "";
                for (StepVariable::Element const& each : variable.elements) {
                    out << element << "{\"index\":" << json(each.index)
                        << ",\"value\":" << json(each.value)
                        << ",\"address\":" << json(each.address) << "}";
                    element = ",";
                }
                out << "]}";
            }
            out << "]}";
        }
        out << "]";
        writeHeapData(out, step.heap);
        out << "}";
        comma = ",";
    }
    out << "]</script>\n";
}

// The stepper's controls, one place for each step and one for the end of the run, and the place
// where it draws the frames of the step it is at.
void writeStepper(std::ostream& out, std::size_t count)
{
    out << R"(<section class="state" aria-label="steps">)"
        << "\n<div class=\"stepper\"><button type=\"button\" id=\"step-back\" "
           "aria-label=\"the step before\">&#9664;</button> "
        << R"(<input type="range" id="step" min="0" max=")" << count
        << R"(" value="0" aria-label="step"> )"
        << "<button type=\"button\" id=\"step-on\" aria-label=\"the next step\">&#9654;"
           "</button> <output id=\"step-count\"></output>\n"
           "<label><input type=\"checkbox\" id=\"step-predict\"> Predict each step</label> "
           "<button type=\"button\" id=\"step-reveal\" disabled>Reveal</button> "
           "<output id=\"step-score\"></output> <output id=\"step-total\"></output></div>\n"
           "<p class=\"how\">The arrow keys move a step. The line highlighted is the one that "
           "runs next; the boxes show each frame before it runs, and the heap blocks that its "
           "variables reach beside them. With Predict each step on, the values that the next "
           "step changes are hidden until you guess them and Reveal: a container by its "
           "elements, a value never set as indeterminate or ?.</p>\n"
           "<p id=\"step-line\"></p>\n<div id=\"step-did\"></div>\n"
           "<div id=\"frames\"></div>\n</section>\n";
}

// A compare's rows, marks and endings as the text view has them, each after its sign.
std::vector<std::string> linesOf(Compared const& compared)
{
    std::stringstream shown;
    showCompared(shown, compared, false);
    std::vector<std::string> lines;
    for (std::string line; std::getline(shown, line);) {
        lines.push_back(line);
    }
    return lines;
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
            writeMark(out, mark, sources, {row - (afterLineEnd ? 1 : 0), before});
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
        writeStepsData(out, page.steps, sources);
    }
    out << "<script>\n" << pageScript << "</script>\n";
    if (stepping) {
        out << "<script>\n" << stepperScript << "</script>\n";
    }
    out << "</body>\n</html>\n";
}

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
        Reason const& reason = mark.reason;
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

void writeHtml(std::ostream& out, Compared const& page)
{
    std::vector<std::string> const lines = linesOf(page);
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
    out << "</pre>\n<footer>\n";
    for (std::string const& totals : totalsOf(page)) {
        out << R"(<p class="totals">)" << html(totals) << "</p>\n";
    }
    out << "</footer>\n</body>\n</html>\n";
}

void writeMarkdown(std::ostream& out, Compared const& page)
{
    std::vector<std::string> const lines = linesOf(page);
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
