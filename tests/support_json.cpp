// What the tests read of explain --json's lines (docs/json.md): its marks, folds and steps, as
// any other tool would read them.
#include "support.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <tuple>

#include <gtest/gtest.h>

namespace support {

// Sorts out the lines for marksOf(), foldsOf(), outputOf() and lineOf(), keeping their order. The
// type must match whole, so "fold" does not bring in "stepFold" lines.
std::vector<Json> linesOf(std::string const& json, std::string_view type)
{
    std::vector<Json> found;
    for (Json& line : readJsonLines(json)) {
        // A run's heading has no "type" but an "explain" key, and is found under "run". A line
        // with neither key is left out.
        Json const* const kind = line.find("type");
        if (kind != nullptr ? kind->text == type
                            : line.find("explain") != nullptr && type == "run") {
            // The type has been compared by now, which matters because kind points into the line
            // that is moved from here.
            found.push_back(std::move(line));
        }
    }
    return found;
}

std::vector<MarkSeen> marksOf(std::string const& json)
{
    std::vector<MarkSeen> marks;
    for (Json const& line : linesOf(json, "mark")) {
        // Refers into the current line, so the texts are copied into the mark before the loop
        // moves on.
        Json const& reason = line["reason"];
        MarkSeen mark;
        // Keys that some marks lack are looked for first and get a default when absent. For "live"
        // that is -1, which keeps a missing figure apart from a reported 0.
        mark.run = line.find("run") != nullptr ? line["run"].text : "";
        mark.event = line["event"].text;
        mark.at = line["at"].whole();
        mark.size = line["size"].whole();
        mark.count = line["count"].whole();
        mark.number = line.find("number") != nullptr ? line["number"].whole() : 0;
        mark.of = line.find("of") != nullptr ? line["of"].whole() : 0;
        mark.live = line.find("live") != nullptr ? line["live"].whole() : -1;
        mark.said = line["said"].text;
        mark.cause = reason["cause"].text;
        mark.where = reason["where"].text;
        mark.source = reason["source"].text;
        mark.file = reason["file"].text;
        mark.line = reason["line"].whole();
        mark.callerFile = reason["callerFile"].text;
        mark.callerLine = reason["callerLine"].whole();
        marks.push_back(std::move(mark));
    }
    return marks;
}

bool operator==(MarkSeen const& a, MarkSeen const& b)
{
    // Ties the fields as references, so nothing is copied to compare them. A field added to
    // MarkSeen must be added here as well, or marks that differ in it would still compare equal.
    auto const fields = [](MarkSeen const& m) {
        return std::tie(m.run, m.event, m.at, m.size, m.count, m.number, m.of, m.live, m.said,
                        m.cause, m.where, m.source, m.file, m.line, m.callerFile, m.callerLine);
    };
    return fields(a) == fields(b);
}

std::ostream& operator<<(std::ostream& out, MarkSeen const& mark)
{
    // A short form for failure messages. Marks that differ in another field, such as callerLine,
    // are unequal yet print the same.
    return out << mark.event << " at " << mark.at << ": " << mark.said << ", " << mark.cause
               << " at " << mark.where;
}

std::vector<MarkSeen> ofEvent(std::vector<MarkSeen> const& marks, std::string_view event)
{
    std::vector<MarkSeen> found;
    // Copies the matches in their order, so the result does not depend on `marks` staying alive.
    std::copy_if(marks.begin(), marks.end(), std::back_inserter(found),
                 [&](MarkSeen const& mark) { return mark.event == event; });
    return found;
}

std::vector<FoldSeen> foldsOf(std::string const& json)
{
    std::vector<FoldSeen> folds;
    for (Json const& line : linesOf(json, "fold")) {
        FoldSeen fold;
        fold.event = line["event"].text;
        fold.at = line["at"].whole();
        fold.count = line["count"].whole();
        fold.writes = line["writes"].whole();
        fold.reads = line["reads"].whole();
        fold.allocations = line["allocations"].whole();
        fold.releases = line["releases"].whole();
        fold.passes = line["passes"].whole();
        fold.from = line["from"].whole();
        fold.to = line["to"].whole();
        // The same default as in marksOf(): -1 where the fold has no live figure.
        fold.live = line.find("live") != nullptr ? line["live"].whole() : -1;
        fold.said = line["said"].text;
        folds.push_back(std::move(fold));
    }
    return folds;
}

bool operator==(FoldSeen const& a, FoldSeen const& b)
{
    // Lists each field of FoldSeen, and has to grow with it as the one for MarkSeen does.
    auto const fields = [](FoldSeen const& f) {
        return std::tie(f.event, f.at, f.count, f.writes, f.reads, f.allocations, f.releases,
                        f.passes, f.from, f.to, f.live, f.said);
    };
    return fields(a) == fields(b);
}

std::ostream& operator<<(std::ostream& out, FoldSeen const& fold)
{
    return out << "fold at " << fold.at << ": " << fold.said;
}

std::vector<StepSeen> stepsOf(std::string const& json)
{
    std::vector<StepSeen> steps;
    std::size_t marks = 0;
    // Goes through the lines of all types at once, not through linesOf(), because marksBefore
    // depends on how marks and steps are interleaved.
    for (Json const& line : readJsonLines(json)) {
        Json const* const kind = line.find("type");
        if (kind == nullptr) {
            continue;
        }
        if (kind->text == "mark" || kind->text == "fold") {
            // Never reset, so marksBefore counts from the start of the run. For mark, step, fold,
            // mark, step the two steps get 1 and 3, and the marks between them are the difference,
            // 2.
            ++marks;
        } else if (kind->text == "step" || kind->text == "stepFold") {
            bool const fold = kind->text == "stepFold";
            StepSeen step;
            // A fold of steps has no number of its own and gets 0. Its text in `folded` is what
            // stepsCounted(), stepsAt() and stepAt() tell it by, so that text must not be empty.
            step.number = fold ? 0 : line["number"].whole();
            step.folded = fold ? line["said"].text : "";
            step.at = line["at"].whole();
            step.file = line["file"].text;
            step.line = line["line"].whole();
            step.function = line["function"].text;
            step.source = line["source"].text;
            for (Json const& change : line["changes"].items) {
                step.changes.push_back(change.text);
            }
            step.marksBefore = marks;
            // Each kind fills in just its own fields; those of the other kind keep their zero or
            // empty defaults.
            if (fold) {
                step.passes = line["passes"].whole();
                step.steps = line["steps"].whole();
                for (Json const& number : line["lines"].items) {
                    step.lines.push_back(number.whole());
                }
            } else {
                step.depth = line["depth"].whole();
                for (Json const& argument : line["arguments"].items) {
                    step.arguments.emplace_back(argument["name"].text, argument["value"].text);
                }
            }
            steps.push_back(std::move(step));
        }
    }
    return steps;
}

long long stepsCounted(std::vector<StepSeen> const& steps)
{
    long long count = 0;
    for (StepSeen const& step : steps) {
        // A step, a fold that stands for 12 steps and another step count as 14.
        count += step.folded.empty() ? 1 : step.steps;
    }
    return count;
}

std::vector<StepSeen> stepsAt(std::vector<StepSeen> const& steps, long long line,
                              std::string_view function)
{
    std::vector<StepSeen> found;
    std::copy_if(steps.begin(), steps.end(), std::back_inserter(found), [&](StepSeen const& step) {
        // A fold has a line and a function too, so it has to be ruled out explicitly or it would
        // pass for a single step.
        return step.folded.empty() && step.line == line && step.function == function;
    });
    return found;
}

std::string outputOf(std::string const& json)
{
    std::string output;
    for (Json const& row : linesOf(json, "row")) {
        // No separator is put between rows, so any line end in the result comes from the rows' own
        // texts.
        output += row["text"].text;
    }
    return output;
}

std::string changesOf(std::vector<StepSeen> const& steps)
{
    std::string all;
    for (StepSeen const& step : steps) {
        for (std::string const& change : step.changes) {
            // Each change ends its line, the last one included, so an expected text needs the
            // closing line end too. Steps without changes add nothing.
            all += change + "\n";
        }
    }
    return all;
}

StepSeen stepAt(std::vector<StepSeen> const& steps, std::string_view file, long long line,
                std::string_view function, std::string_view source)
{
    for (StepSeen const& step : steps) {
        // Just the last part of the step's path is compared, so `file` is a bare name:
        // "/tmp/x/a.cpp" matches "a.cpp". The source is compared as a prefix, and the default
        // empty one matches any source.
        if (step.folded.empty() && std::filesystem::path(step.file).filename() == file &&
            step.line == line && step.function == function && step.source.rfind(source, 0) == 0) {
            return step;
        }
    }
    return {};
}

Json lineOf(std::string const& json, std::string_view type)
{
    std::vector<Json> lines = linesOf(json, type);
    if (lines.size() != 1) {
        // Records the failure and lets the test go on, with the whole input in the message to show
        // what was there.
        ADD_FAILURE() << lines.size() << " lines of type " << type << " in " << json;
        return {};
    }
    // An element of a vector is not moved out by a plain return, so the move is spelled out to
    // avoid copying the tree.
    return std::move(lines.front());
}

std::vector<std::string> notesOf(std::string const& json)
{
    std::vector<std::string> notes;
    // Held in a variable because the loop walks a list inside it; a temporary used directly in the
    // loop's range could be gone before the first note is read.
    Json const heading = lineOf(json, "run");
    for (Json const& note : heading["notes"].items) {
        notes.push_back(note.text);
    }
    return notes;
}

} // namespace support
