/*
 * Writes a run, or a compare of two, as JSON objects, one to a line. An opening object comes
 * first; a run alone follows it with rows, marks and steps in its timeline's order and one end
 * object, and a compare with its aligned lines, then its aligned steps, then an end object for
 * each run. The helpers that make a whole line, such as markOf and endOf, return an unfinished
 * JsonObject so that the two writers can add fields to it, while those for nested values return
 * finished JSON to pass to raw.
 */
#include "json_view.h"

#include "json.h"
#include "visible.h"

#include <ostream>
#include <string>
#include <string_view>

namespace {

// The bytes [from, to) of a transcript, one line for each row or piece of one between marks.
void writeRows(std::ostream& out, std::string_view transcript, std::size_t from, std::size_t to,
               char const* run)
{
    while (from < to) {
        // The 1 is added after the minimum is taken, so that npos, where no newline is left,
        // cannot overflow. From 0 to 5, a newline at 2 gives the end 3, with the newline kept in
        // the text; with none before 5, the end is 5. As from is below to, to - 1 cannot wrap, and
        // each pass moves on by at least one byte.
        std::size_t const end = std::min(transcript.find('\n', from), to - 1) + 1;
        std::string_view const text = transcript.substr(from, end - from);
        JsonObject row;
        row.text("type", "row");
        if (run != nullptr) {
            row.text("run", run);
        }
        row.number("at", static_cast<long long>(from)).text("text", text);
        // Where the bytes are not all text, they are given too, each as two hexadecimal digits.
        if (harness::validUtf8(text) != text) {
            std::string hex;
            for (char const c : text) {
                constexpr std::string_view digits = "0123456789abcdef";
                // Without the cast, a byte from 0x80 up could be negative as a char and index
                // outside the digits; 0xe9 gives e, then 9.
                auto const code = static_cast<unsigned char>(c);
                hex += digits[code >> 4U];
                hex += digits[code & 15U];
            }
            row.text("bytes", hex);
        }
        out << row.done() << "\n";
        from = end;
    }
}

// All the fields are written even where they are empty, so a reader finds the same keys in each
// reason.
std::string reasonOf(Reason const& reason)
{
    JsonObject json;
    json.text("cause", reason.why).text("where", reason.where).text("source", reason.text);
    json.text("file", reason.file).number("line", reason.line);
    json.text("callerFile", reason.callerFile).number("callerLine", reason.callerLine);
    return json.done();
}

// Tells the kinds for which a count of live blocks is written. A read or a write is made with a
// count of 0, which in the output would look like an empty heap, so markOf leaves the field out
// for them.
bool isEvent(Happening::Kind kind)
{
    return kind == Happening::Kind::Allocation || kind == Happening::Kind::Release;
}

// A mark, or a fold of many; `run` names the run of a compare, and is null for a run alone.
JsonObject markOf(Mark const& mark, char const* run)
{
    JsonObject json;
    json.text("type", mark.fold ? "fold" : "mark");
    if (run != nullptr) {
        json.text("run", run);
    }
    json.text("event", kindName(mark.kind)).number("at", static_cast<long long>(mark.at));
    if (mark.fold) {
        // Only the fold's counts are written, not the marks in its list.
        Fold const& fold = *mark.fold;
        json.number("count", static_cast<long long>(fold.count));
        for (std::size_t k = 0; k < fold.kinds.size(); ++k) {
            // The index is cast to a Kind, so the counts must stand in the order of that enum's
            // values; reordering one without the other would put counts under the wrong names.
            json.number(std::string(kindName(static_cast<Happening::Kind>(k))) + "s",
                        static_cast<long long>(fold.kinds.at(k)));
        }
        json.number("passes", static_cast<long long>(fold.passes))
            .number("from", static_cast<long long>(fold.from))
            .number("to", static_cast<long long>(fold.to));
    } else {
        json.number("size", static_cast<long long>(mark.size))
            .number("count", static_cast<long long>(mark.count));
        // number and of go together: where number is 0, both are left out.
        if (mark.number > 0) {
            json.number("number", static_cast<long long>(mark.number))
                .number("of", static_cast<long long>(mark.of));
        }
    }
    if (isEvent(mark.kind)) {
        json.number("live", mark.live);
    }
    if (mark.mismatch != harness::Mismatch::None) {
        // One value gives both fields: DeleteOfArray is delete on a block from new[], and the
        // other mismatch is the reverse, delete[] on a block from new.
        bool const ofArray = mark.mismatch == harness::Mismatch::DeleteOfArray;
        json.text("releasedWith", ofArray ? "delete" : "delete[]")
            .text("allocatedWith", ofArray ? "new[]" : "new");
    }
    json.text("said", mark.said);
    // A fold stands for many marks, so no single reason is given for it; a reader must expect the
    // key to be missing there.
    if (!mark.fold) {
        json.raw("reason", reasonOf(mark.reason()));
    }
    return json;
}

std::string variableOf(StepVariable const& variable)
{
    std::vector<std::string> elements;
    // Each element is finished as a string of JSON first, because jsonArray joins its values
    // without quoting them. With no elements, the field is an empty array.
    for (StepVariable::Element const& element : variable.elements) {
        elements.push_back(JsonObject()
                               .text("index", element.index)
                               .text("value", element.value)
                               .text("address", element.address)
                               .done());
    }
    return JsonObject()
        .text("name", variable.name)
        .text("kind", variable.kind)
        .text("value", variable.value)
        .text("address", variable.address)
        .text("target", variable.target)
        .text("link", variable.link)
        .flag("hidden", variable.hidden)
        .raw("elements", jsonArray(elements))
        .done();
}

std::string blockOf(StepBlock const& block)
{
    std::vector<std::string> parts;
    for (StepBlock::Part const& part : block.parts) {
        parts.push_back(JsonObject()
                            .text("label", part.label)
                            .text("value", part.value)
                            .text("address", part.address)
                            .text("target", part.target)
                            .done());
    }
    return JsonObject()
        .text("address", block.address)
        .number("bytes", static_cast<long long>(block.bytes))
        .text("type", block.type)
        .text("value", block.value)
        .number("size", static_cast<long long>(block.size))
        .number("slots", static_cast<long long>(block.slots))
        .flag("live", block.live)
        .number("mark", block.mark ? static_cast<long long>(*block.mark) : -1)
        .flag("beforeSteps", block.beforeSteps)
        .raw("parts", jsonArray(parts))
        .done();
}

// A step whose fold text is not empty stands for a run of repeated steps and gets a type of its
// own. Both types share the fields from at to changes; number, depth, arguments, frames and heap
// belong to a single step, and said, passes, steps and lines to a fold.
JsonObject stepOf(Step const& step, char const* run)
{
    JsonObject json;
    json.text("type", step.fold.empty() ? "step" : "stepFold");
    if (run != nullptr) {
        json.text("run", run);
    }
    if (step.fold.empty()) {
        json.number("number", static_cast<long long>(step.number));
    } else {
        std::vector<std::string> lines;
        for (int const line : step.foldLines) {
            lines.push_back(std::to_string(line));
        }
        json.text("said", step.fold)
            .number("passes", static_cast<long long>(step.foldPasses))
            .number("steps", static_cast<long long>(step.foldSteps))
            .raw("lines", jsonArray(lines));
    }
    json.number("at", static_cast<long long>(step.at))
        .number("eventsBefore", static_cast<long long>(step.eventsBefore))
        .text("file", step.file)
        .number("line", step.line)
        .text("function", step.function)
        .text("source", step.text)
        .texts("changes", step.changes);
    if (step.fold.empty()) {
        std::vector<std::string> arguments;
        // The arguments are an array of name and value objects, not one object keyed by name,
        // which keeps their order and allows a name to come twice.
        for (auto const& [name, value] : step.arguments) {
            arguments.push_back(JsonObject().text("name", name).text("value", value).done());
        }
        json.number("depth", static_cast<long long>(step.depth))
            .raw("arguments", jsonArray(arguments));
        // Built from the inside out, as raw needs finished JSON: the variables of a frame first,
        // then the frame, then the array of frames.
        std::vector<std::string> frames;
        for (StepFrame const& frame : step.frames) {
            std::vector<std::string> variables;
            for (StepVariable const& variable : frame.variables) {
                variables.push_back(variableOf(variable));
            }
            frames.push_back(JsonObject()
                                 .text("function", frame.function)
                                 .raw("variables", jsonArray(variables))
                                 .done());
        }
        json.raw("frames", jsonArray(frames));
        std::vector<std::string> heap;
        for (StepBlock const& block : step.heap) {
            heap.push_back(blockOf(block));
        }
        json.raw("heap", jsonArray(heap));
    }
    return json;
}

std::string totalsOf(Totals const& totals)
{
    JsonObject json;
    json.number("bytes", static_cast<long long>(totals.bytes))
        .number("writes", static_cast<long long>(totals.writes))
        .number("reads", static_cast<long long>(totals.reads));
    // Where the allocations are not known, their fields are missing altogether, so that no default
    // number is taken for a real count.
    if (totals.allocationsKnown) {
        json.number("allocations", totals.allocations)
            .number("mostLive", totals.mostLive)
            .number("liveAtEnd", totals.liveAtEnd)
            .flag("complete", totals.complete)
            .number("releasedAfter", totals.releasedAfter)
            .number("allocatedAfter", totals.allocatedAfter);
    }
    json.flag("ownOperators", totals.ownOperators).text("said", totals.said);
    return json.done();
}

// Left open for its callers: a run alone adds cut, and a compare adds which run has ended.
JsonObject endOf(Ended const& ended, std::vector<std::string> const& ending, Totals const& totals)
{
    JsonObject json;
    json.text("type", "end").texts("ending", ending);
    // A run that a signal or explain ended has no exit status.
    if (ended.signal != 0 || ended.timedOut || ended.interrupted) {
        json.raw("exitCode", "null");
    } else {
        json.number("exitCode", ended.exitCode);
    }
    json.number("signal", ended.signal)
        .flag("timedOut", ended.timedOut)
        .flag("interrupted", ended.interrupted)
        .raw("totals", totalsOf(totals));
    return json;
}

} // namespace

void writeJson(std::ostream& out, Explained const& run)
{
    out << JsonObject()
               .text("explain", "run")
               .number("version", jsonVersion)
               .text("program", run.program)
               .text("title", run.title)
               .text("heading", run.heading)
               .text("leftOut", run.leftOut)
               .texts("notes", run.notes)
               .text("source", run.source)
               .done()
        << "\n";
    // The timeline alone sets the order. Each entry uses only the fields of its kind: rows take a
    // range of bytes, while a mark or a step takes an index, which at checks, throwing if it is
    // out of range.
    for (Entry const& entry : run.timeline) {
        switch (entry.kind) {
        case Entry::Kind::Rows:
            writeRows(out, run.transcript, entry.from, entry.to, nullptr);
            break;
        case Entry::Kind::Mark:
            out << markOf(run.marks.at(entry.index), nullptr).done() << "\n";
            break;
        case Entry::Kind::Step:
            // The index counts in listed, not in steps; a fold found there is written as a
            // stepFold.
            out << stepOf(run.listed.at(entry.index), nullptr).done() << "\n";
            break;
        }
    }
    out << endOf(run.ended, run.ending, run.totals).text("cut", run.cut).done() << "\n";
}

void writeJson(std::ostream& out, Compared const& compared)
{
    out << JsonObject()
               .text("explain", "compare")
               .number("version", jsonVersion)
               .texts("programs", {compared.names[0], compared.names[1]})
               .text("title", compared.title)
               .text("heading", compared.heading)
               .texts("notes", compared.notes)
               .done()
        << "\n";
    for (Aligned const& line : compared.lines) {
        // A line that only one run has carries its sign, and any other sign counts as both.
        char const* const run = line.sign == '-' ? "first" : line.sign == '+' ? "second" : "both";
        if (line.row) {
            // For a row of both runs too, the text and its offsets come from the one transcript
            // that line.run picks, so from and to must be offsets in that transcript.
            writeRows(out, compared.transcripts.at(line.run), line.from, line.to, run);
            continue;
        }
        JsonObject mark = markOf(compared.marks.at(line.run).at(line.mark), run);
        // movedFrom and movedTo are tested on their own, and a position of 0 is still written,
        // since it is the presence of the value that counts.
        if (line.movedFrom) {
            mark.number("movedFrom", static_cast<long long>(*line.movedFrom));
        }
        if (line.movedTo) {
            mark.number("movedTo", static_cast<long long>(*line.movedTo));
        }
        out << mark.done() << "\n";
    }
    for (AlignedStep const& line : compared.stepLines) {
        char const* const run = line.sign == '-' ? "first" : line.sign == '+' ? "second" : "both";
        // The first run's step is taken where there is one. Otherwise second must be set, as
        // reading an empty optional is undefined behaviour.
        JsonObject step = line.first ? stepOf(compared.steps[0].at(*line.first), run)
                                     : stepOf(compared.steps[1].at(*line.second), run);
        // For a step in both runs, the fields already written are the first run's. Of the second
        // run's step only the line and the changes are added, so its frames and heap do not
        // appear.
        if (line.first && line.second) {
            Step const& second = compared.steps[1].at(*line.second);
            step.number("secondLine", second.line).texts("secondChanges", second.changes);
        }
        out << step.done() << "\n";
    }
    // The end objects come in the fixed order first, second, and here run is the last field, not
    // the one after type as in rows, marks and steps.
    for (std::size_t k = 0; k < 2; ++k) {
        out << endOf(compared.ended.at(k), compared.endings.at(k), compared.totals.at(k))
                   .text("run", k == 0 ? "first" : "second")
                   .done()
            << "\n";
    }
}
