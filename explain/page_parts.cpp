/*
 * Turns a run's marks and steps into the parts of an HTML page: escaped text, numbered source
 * listings, stepper controls, and JSON for the page's script to read. A Sources object comes
 * first, since it fixes the number of each file; its listing and the JSON of the steps then name a
 * source line by the same "file:line" string, which is how a step finds its line. One writer of
 * steps serves both a single run and a compare, and a compare gives it a Sources with no files and
 * a null list of marks. JSON goes straight to the stream, with separators kept by hand at each
 * level of nesting.
 */
#include "page_parts.h"

#include "harness.h"
#include "json.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>

// Works in one pass over the input, so the ampersand of an entity just written is not escaped
// again. Text is made valid UTF-8 first, and the bytes of a multibyte character match none of the
// cases, so they are copied through unchanged.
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
        // The single quote comes through here unescaped, so an attribute that holds this text must
        // be delimited by double quotes.
        default:
            result += c;
        }
    }
    return result;
}

// The order of the calls to add decides the numbers in the page: the main file gets 0 if it can be
// read, then files in the order that steps and then marks first name them.
Sources::Sources(std::string const& main, std::vector<Mark> const& marks,
                 std::vector<Step> const& steps)
{
    add(main);
    for (Step const& step : steps) {
        add(step.file);
    }
    for (Mark const& mark : marks) {
        add(mark.reason().file);
        add(mark.reason().callerFile);
        // A folded mark stands for others, whose files need listing too; the marks it lists are
        // taken one level deep.
        if (mark.fold) {
            for (Mark const& listed : mark.fold->listed) {
                add(listed.reason().file);
                add(listed.reason().callerFile);
            }
        }
    }
}

std::string Sources::place(std::string const& file, int line) const
{
    auto const found = index_.find(key(file));
    return found == index_.end() || line <= 0
               ? std::string()
               : std::to_string(found->second) + ":" + std::to_string(line);
}

void Sources::write(std::ostream& out) const
{
    if (files_.empty()) {
        out << "<p class=\"missing\">(the program's source is not on this machine)</p>\n";
    }
    for (std::size_t f = 0; f < files_.size(); ++f) {
        out << R"(<figure class="file"><figcaption>)" << html(files_[f].name) << "</figcaption>\n";
        std::string_view text = files_[f].text;
        // Stops when no text is left, so "a\nb\n" gives two lines and no empty third one, and an
        // empty file gives a figure without lines.
        for (int line = 1; !text.empty(); ++line) {
            // On a last line without a newline, find gives npos, which min turns into the length
            // of what remains.
            std::size_t const end = std::min(text.find('\n'), text.size());
            std::string const at = std::to_string(f) + "-" + std::to_string(line);
            out << R"(<div class="line" id="L)" << at << R"(" data-src=")" << f << ":" << line
                << R"(" tabindex="0"><span class="no">)" << line << "</span><code>"
                << html(text.substr(0, end)) << "</code></div>\n";
            // Skips the newline as well; the min matters on a last line without one, where end + 1
            // would pass the end of the view, which remove_prefix does not allow.
            text.remove_prefix(std::min(end + 1, text.size()));
        }
        out << "</figure>\n";
    }
}

// Each path is made canonical once, however many marks name it.
std::string Sources::key(std::string const& path) const
{
    // The cache is mutable because place, which is const, comes through here and may add to it.
    auto found = keys_.find(path);
    if (found == keys_.end()) {
        std::error_code ignored;
        // The weak form accepts a path whose last parts do not exist, and the error code keeps a
        // filesystem error from being thrown out of a lookup.
        found =
            keys_.emplace(path, std::filesystem::weakly_canonical(path, ignored).string()).first;
    }
    return found->second;
}

void Sources::add(std::string const& path)
{
    // The test for an empty path comes first, so no key is made for it; a compare relies on this
    // to get a Sources without files.
    if (path.empty() || index_.count(key(path)) != 0) {
        return;
    }
    try {
        // The file is read before push_back runs, so a failed read leaves both files_ and index_
        // as they were, and an index always matches its place in files_. A failure is not
        // remembered: the next mark that names the file tries again.
        files_.push_back({std::filesystem::path(path).filename().string(),
                          harness::readFile(path, shownAtMost)});
        index_.emplace(key(path), files_.size() - 1);
    } catch (std::runtime_error const&) {
        // a file that cannot be read is named by its marks, and not shown
    }
}

namespace {

// Text as a JSON string in a page's script.
std::string json(std::string_view text)
{
    // Entities are not decoded inside a script element, so html would be the wrong escaping for
    // this data.
    return jsonString(text, Json::InScript);
}

// Where a block's allocation is, as its box says it: "list.cpp:11, byte 0", or the byte alone
// where the mark has no line of the program's own.
std::string madeAt(Mark const& mark)
{
    std::string const file = std::filesystem::path(mark.reason().file).filename().string();
    return (mark.reason().line > 0 && !file.empty()
                ? file + ":" + std::to_string(mark.reason().line) + ", "
                : std::string()) +
           "byte " + std::to_string(mark.at);
}

// The heap blocks of a step, as JSON, for the stepper to draw beside its frames, each with the
// mark of its allocation among `marks` ("mark", -1 where none is found, and "made", where it
// is); null where no mark was looked for, as on a compare's page.
void writeHeapData(std::ostream& out, std::vector<StepBlock> const& heap,
                   std::vector<Mark> const* marks)
{
    // Opens with a comma because it continues an object that writeSteps has begun, and so must
    // follow one of its members.
    out << ",\"heap\":[";
    char const* next = "";
    for (StepBlock const& block : heap) {
        // The index is checked against the list before use, so the at below cannot throw.
        bool const marked = marks != nullptr && block.mark && *block.mark < marks->size();
        // "mark" has three outcomes: null without a list, -1 for a block with no usable index, or
        // the index itself, such as 3. The cast to a signed type keeps -1 from turning into a huge
        // unsigned number.
        out << next << "{\"address\":" << json(block.address) << ",\"bytes\":" << block.bytes
            << ",\"type\":" << json(block.type) << ",\"value\":" << json(block.value)
            << ",\"size\":" << block.size << ",\"slots\":" << block.slots
            << ",\"live\":" << (block.live ? "true" : "false") << ",\"mark\":"
            << (marks == nullptr
                    ? std::string("null")
                    : std::to_string(marked ? static_cast<long long>(*block.mark) : -1))
            << ",\"made\":" << json(marked ? madeAt(marks->at(*block.mark)) : std::string())
            << ",\"beforeSteps\":" << (block.beforeSteps ? "true" : "false") << ",\"parts\":[";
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

// The steps as a JSON array, as writeStepsData describes them.
void writeSteps(std::ostream& out, std::vector<Step> const& steps, Sources const& sources,
                std::vector<Mark> const* marks)
{
    out << "[";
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
        // The separator is shared with the list of changes above, so it must be emptied again, or
        // the frames would start with a stray comma and the JSON would not parse.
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
        writeHeapData(out, step.heap, marks);
        out << "}";
        comma = ",";
    }
    out << "]";
}

} // namespace

// The steps for the page's stepper, as JSON: for each, its place among the page's source lines,
// the text view's words for it, the bytes written before it, and the state of its frames and of
// the heap blocks they reach.
void writeStepsData(std::ostream& out, std::vector<Step> const& steps, Sources const& sources,
                    std::vector<Mark> const& marks)
{
    out << R"(<script type="application/json" id="steps">)";
    // A mark's number in the data is its position in this vector, so the page's script must count
    // marks in the same order.
    writeSteps(out, steps, sources, &marks);
    out << "</script>\n";
}

// The stepper's controls, one place for each step and one for the end of the run, and the place
// where it draws the frames of the step it is at.
void writeStepper(std::ostream& out, std::size_t count)
{
    // The slider runs from 0 to count inclusive: with 5 steps it has 6 places, and 5 is the end of
    // the run. A raw string closes at the parenthesis and quote together, so the quote before it,
    // which opens the attribute, is still written.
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

// Uses the same control ids as writeStepper, so one page can hold one or the other, not both.
// There must be at least one aligned line, as the slider ends at the size less one; 5 lines give
// places 0 to 4, with none added for the end.
void writeComparedSteps(std::ostream& out, Compared const& page)
{
    out << R"(<section class="compared-steps" aria-label="the steps of both runs">)"
        << "\n<h2>Steps</h2>\n<div class=\"stepper\"><button type=\"button\" id=\"step-back\" "
           "aria-label=\"the step before\">&#9664;</button> "
        << R"(<input type="range" id="step" min="0" max=")" << page.stepLines.size() - 1
        << R"(" value="0" aria-label="step"> )"
        << "<button type=\"button\" id=\"step-on\" aria-label=\"the next step\">&#9654;"
           "</button> <output id=\"step-count\"></output></div>\n"
           "<p class=\"how\">The arrow keys move a step. Where both runs take a step, both sides "
           "move; a step of one run alone, marked - for "
        << html(page.names[0]) << " and + for " << html(page.names[1])
        << ", moves only its side, and the other stays at its step before.</p>\n"
           "<div class=\"sides\">\n";
    // Side 0 is the first run and side 1 the second, the order in which "runs" is written below.
    // What both sides contain is marked by class, since an id may occur once in a page.
    for (std::size_t k = 0; k < 2; ++k) {
        out << R"(<div class="side" id="side-)" << k << R"("><h3>)" << (k == 0 ? "- " : "+ ")
            << html(page.names.at(k)) << "</h3>\n"
            << R"(<p class="step-line"></p><p class="no-step"></p><div class="did"></div>)"
            << R"(<div class="frames"></div></div>)"
            << "\n";
    }
    out << "</div>\n</section>\n";
    // Each run's steps as a run's page has them, with no source shown and no mark looked for.
    Sources const none("", {}, {});
    out << R"(<script type="application/json" id="compared-steps">{"runs":[)";
    for (std::size_t k = 0; k < 2; ++k) {
        out << (k == 0 ? "" : ",");
        writeSteps(out, page.steps.at(k), none, nullptr);
    }
    out << "],\"lines\":[";
    char const* comma = "";
    // Tests whether a step is present, not its value, so step 0 is written as 0, and null is left
    // for a line where that run takes no step.
    auto const index = [](std::optional<std::size_t> const& step) {
        return step ? std::to_string(*step) : std::string("null");
    };
    for (AlignedStep const& line : page.stepLines) {
        // The sign is a single char, made into a string of length one so that it is quoted and
        // escaped like other text.
        out << comma << "\n{\"sign\":" << json(std::string(1, line.sign))
            << ",\"first\":" << index(line.first) << ",\"second\":" << index(line.second)
            << ",\"changes\":[";
        char const* next = "";
        for (AlignedStep::Change const& change : line.changes) {
            out << next << "{\"sign\":" << json(std::string(1, change.sign))
                << ",\"said\":" << json(change.said) << "}";
            next = ",";
        }
        out << "]}";
        comma = ",";
    }
    out << "]}</script>\n";
}
