/*
 * Turns the small text files of pinned figures and steps into structs and back, and parses or
 * rewrites explain's text views so that they can be held against those structs. read and text are
 * counterparts, as are readSteps and stepsText: both sides of a pair rely on the same line
 * prefixes, so a change of format has to be made in both. stepsAtPlaces joins the two halves,
 * parsing a view with stepsIn and matching its steps to the pinned ones by placeOf. The only state
 * kept between calls is entryBytes, which the allocator writes and tableEntrySize reads.
 */
#include "lessons.h"

#include "visible.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace lessons {

namespace {

// The trailing space belongs to each prefix: read cuts off exactly this length and text writes it
// back, so what follows is the bare value.
constexpr std::string_view ending = "ending ";
constexpr std::string_view allocations = "allocations ";
constexpr std::string_view mostLive = "most-live ";
constexpr std::string_view library = "library";

// A count, or "library" for one that the standard library's own work decides (-1).
long count(std::string_view text)
{
    // Text that starts with no number makes std::stol throw std::invalid_argument.
    return text == library ? -1 : std::stol(std::string(text));
}

std::string countText(long count)
{
    return count < 0 ? std::string(library) : std::to_string(count);
}

// An allocator that notes the size of what it is asked for, to learn the size of a table entry.
std::size_t entryBytes = 0;

template <typename T>
struct NotingAllocator {
    using value_type = T;
    NotingAllocator() = default;
    // The map does not allocate pairs but its own nodes, so it converts the allocator it was given
    // to one for its node type, through this constructor.
    template <typename U>
    explicit NotingAllocator(NotingAllocator<U> const& /*unused*/)
    {
    }
    T* allocate(std::size_t count)
    {
        // T is here the map's node type, so the size takes in the links of the tree as well as the
        // pair. A later allocation overwrites an earlier one.
        entryBytes = count * sizeof(T);
        return std::allocator<T>().allocate(count);
    }
    void deallocate(T* block, std::size_t count)
    {
        std::allocator<T>().deallocate(block, count);
    }
    template <typename U>
    bool operator==(NotingAllocator<U> const& /*unused*/) const
    {
        // The allocator holds no state, so a block from one instance may be released by another.
        return true;
    }
    template <typename U>
    bool operator!=(NotingAllocator<U> const& /*unused*/) const
    {
        return false;
    }
};

} // namespace

std::size_t tableEntrySize()
{
    std::map<std::string, int, std::less<>, NotingAllocator<std::pair<std::string const, int>>>
        table;
    // One entry makes one node, whose allocation is the last one noted. A longer key would not
    // change the figure, since the string takes its characters from its own allocator.
    table.emplace("Alpha", 100);
    return entryBytes;
}

Lesson read(std::string const& path)
{
    std::ifstream file(path);
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    Lesson lesson;
    for (std::string line; std::getline(file, line);) {
        std::string_view const text = line;
        if (text.empty() || text.front() == '#') {
            lesson.comments.push_back(line);
        } else if (text.rfind(ending, 0) == 0) {
            lesson.writeEndings.push_back(unescaped(text.substr(ending.size())));
        } else if (text.rfind(allocations, 0) == 0) {
            lesson.allocations = count(text.substr(allocations.size()));
        } else if (text.rfind(mostLive, 0) == 0) {
            lesson.mostLive = count(text.substr(mostLive.size()));
        } else {
            // The + binds before the +=, so the line is appended to the temporary message and path
            // stays as it is.
            throw std::runtime_error(path + " holds a line of no lesson: " += line);
        }
    }
    return lesson;
}

std::string text(Lesson const& lesson)
{
    std::ostringstream out;
    for (auto const& comment : lesson.comments) {
        out << comment << "\n";
    }
    for (auto const& write : lesson.writeEndings) {
        out << ending << escaped(write) << "\n";
    }
    // The order is fixed: comments, endings, then the two counts. A comment that stood between
    // figures in the file that was read is therefore written at the top.
    out << allocations << countText(lesson.allocations) << "\n"
        << mostLive << countText(lesson.mostLive) << "\n";
    return out.str();
}

std::string withoutReasons(std::string const& view, bool callsOnly)
{
    std::string result;
    std::istringstream lines(view);
    bool leaving = true; // the reasons of the mark that the lines belong to are left out
    for (std::string line; std::getline(lines, line);) {
        // Reasons are indented by eight spaces. A step's changes, indented by six, pass through.
        if (line.rfind("        ", 0) == 0 && leaving) {
            continue;
        }
        if (line.rfind('(', 0) == 0 && !callsOnly) {
            continue;
        }
        if (line.rfind("  @ byte ", 0) == 0) {
            std::size_t const of = line.find(" of ");
            std::size_t const colon = line.find(": ");
            bool const call =
                colon != std::string::npos && (line.compare(colon + 2, 6, "write ") == 0 ||
                                               line.compare(colon + 2, 5, "read ") == 0);
            // Holds for the lines below until the next mark. With callsOnly, a mark that is
            // neither a write nor a read keeps its reasons and its whole line.
            leaving = !callsOnly || call;
            // The search starts past the mark's own "@ byte", which would match first. A line "  @
            // byte 6 of 12 bytes, ..." is thus cut at the comma to "  @ byte 6 of 12 bytes".
            std::size_t const bytes = line.find(" byte", of == std::string::npos ? 9 : of);
            std::size_t const end = line.find_first_of(",:", bytes);
            if (leaving && of != std::string::npos && end != std::string::npos) {
                line.resize(end);
            }
        }
        result += line + "\n";
    }
    return result;
}

std::vector<StepShown> stepsIn(std::string const& view)
{
    std::vector<StepShown> steps;
    std::istringstream lines(view);
    bool inStep = false; // a step's changes follow it, before any row or mark
    std::string rows;
    std::size_t marks = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  | ", 0) == 0 && line.size() > 4) {
            // The row's last character is its end sign and is dropped: "  | hi 1$" adds "hi 1" and
            // a newline. A row with another sign there adds no newline, so the next row continues
            // the same line of output.
            rows += line.substr(4, line.size() - 5) + (line.back() == '$' ? "\n" : "");
            inStep = false;
        } else if (line.rfind("  > ", 0) == 0) {
            // rows and marks are never reset, so each step gets all the output and the number of
            // marks from the view's start up to it.
            steps.push_back({line.substr(2), {}, rows, marks});
            inStep = true;
        } else if (line.rfind("  @ byte ", 0) == 0 || line.rfind("  ... and ", 0) == 0) {
            ++marks; // a mark, or a fold of marks
            inStep = false;
        } else if (inStep && line.size() > 6 && line.compare(0, 6, "      ") == 0 &&
                   line[6] != ' ') {
            steps.back().changes.push_back(line.substr(6));
        } else {
            // Any other line, one indented deeper than six spaces included, ends the step's
            // changes, so that later text of the same indent is not taken for one.
            inStep = false;
        }
    }
    return steps;
}

std::string placeOf(std::string const& line)
{
    std::size_t const from = line.rfind("> ", 0) == 0 ? 2 : 0;
    std::size_t const in = line.find(" in ", from);
    // The colon must have a space after it, so neither the one before the line number nor the ::
    // of a qualified name ends the place. Without " in " or the colon, as in a fold, the whole
    // rest of the line is the place.
    std::size_t const end = in == std::string::npos ? in : line.find(": ", in);
    return line.substr(from, end == std::string::npos ? end : end - from);
}

StepsLesson readSteps(std::string const& path)
{
    std::ifstream file(path);
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    StepsLesson lesson;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line.front() == '#') {
            lesson.comments.push_back(line);
        } else if (line.rfind("  > ", 0) == 0) {
            // The "> " is kept, as in stepsIn, so that lines of both sources compare alike. The
            // file holds no output or marks, hence the empty rest.
            lesson.steps.push_back({line.substr(2), {}, {}, 0});
        } else if (line.rfind("      ", 0) == 0 && !lesson.steps.empty()) {
            // A change needs a step to belong to; one before the first step falls through to the
            // error.
            lesson.steps.back().changes.push_back(line.substr(6));
        } else {
            throw std::runtime_error(path + " holds a line of no step: " += line);
        }
    }
    return lesson;
}

std::string stepsText(StepsLesson const& lesson)
{
    std::ostringstream out;
    for (auto const& comment : lesson.comments) {
        out << comment << "\n";
    }
    for (auto const& step : lesson.steps) {
        out << "  " << step.line << "\n";
        for (auto const& change : step.changes) {
            out << "      " << change << "\n";
        }
    }
    return out.str();
}

std::vector<StepShown> stepsAtPlaces(StepsLesson const& lesson, std::string const& view)
{
    std::vector<StepShown> const all = stepsIn(view);
    std::vector<StepShown> found;
    for (StepShown const& pinned : lesson.steps) {
        std::string const place = placeOf(pinned.line);
        auto const at = std::find_if(all.begin(), all.end(), [&](StepShown const& step) {
            return placeOf(step.line) == place;
        });
        // An entry is added even where nothing matches, so found has the length and order of
        // lesson.steps and the two can be walked by index. Steps pinned at the same place all get
        // the same first match.
        found.push_back(at == all.end() ? StepShown{} : *at);
    }
    return found;
}

std::string withoutPrinters(std::string const& change)
{
    std::string said = change;
    // A container, as libstdc++'s printers show it, with or without its elements.
    std::regex const container(
        R"(std::(\w+) (?:with (\d+) elements?|of length (\d+), capacity \d+))");
    std::smatch found;
    std::string::size_type from = 0;
    while (
        std::regex_search(said.cbegin() + static_cast<long>(from), said.cend(), found, container)) {
        // The match's position counts from where the search began, so from is added to get an
        // index into said.
        std::size_t const at = from + static_cast<std::size_t>(found.position(0));
        std::size_t end = at + static_cast<std::size_t>(found.length(0));
        // The elements go too, up to the brace that closes the first, nested containers included:
        // "std::vector of length 2, capacity 2 = {1, 2}" becomes "a std::vector with 2 elements,
        // not shown". If no brace closes it, the rest of the text goes.
        if (said.compare(end, 4, " = {") == 0) {
            int depth = 0;
            std::size_t i = end + 3;
            for (; i < said.size(); ++i) {
                depth += said[i] == '{' ? 1 : said[i] == '}' ? -1 : 0;
                if (depth == 0) {
                    break;
                }
            }
            end = std::min(i + 1, said.size());
        }
        // Group 2 is the count of "with N elements", group 3 that of "of length N". Both are
        // copied out before the replace below, which invalidates the iterators that found holds.
        std::string const count = found[2].matched ? found[2].str() : found[3].str();
        std::string const shown = "a std::" + found[1].str() + " with " + count +
                                  (count == "1" ? " element" : " elements") + ", not shown";
        said.replace(at, end - at, shown);
        // The new text matches the pattern itself, so the search must go on behind it, or the loop
        // would not end.
        from = at + shown.size();
    }
    // What refers to an element of a container, found by the printers, is said by its value.
    return std::regex_replace(said,
                              std::regex(R"(refers to \w+\[[^\]]*\] in \S+ \((.*)\): no copy)"),
                              "refers to $1: no copy");
}

std::string escaped(std::string_view bytes)
{
    return harness::escaped(bytes);
}

std::string unescaped(std::string_view text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has nothing to escape and stands for itself.
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
            continue;
        }
        char const next = text[++i];
        if (next == 'n') {
            bytes += '\n';
        } else if (next == 't') {
            bytes += '\t';
        } else if (next == 'x' && i + 2 < text.size()) {
            // Takes exactly two digits: \x1b gives the byte 27, and i moves on to the b.
            // Characters that are no hexadecimal number make std::stoi throw.
            bytes += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            // Covers the doubled backslash, and an x with fewer than two characters after it: the
            // character is kept and its backslash dropped.
            bytes += next;
        }
    }
    return bytes;
}

} // namespace lessons
