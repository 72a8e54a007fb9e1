#include "steps_file.h"

#include "reports.h"
#include "why.h"

#include <cstddef>
#include <fstream>
#include <optional>
#include <string_view>
#include <utility>

namespace {

std::vector<std::string> fieldsOf(std::string const& line)
{
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string::npos;
         from = tab + 1, tab = line.find('\t', from)) {
        fields.push_back(harness::unescaped(std::string_view(line).substr(from, tab - from)));
    }
    fields.push_back(harness::unescaped(std::string_view(line).substr(from)));
    return fields;
}

// The first line of the debugger's file of steps: the form of the lines after it, which the
// script that writes them and this reader share.
constexpr std::string_view stepsVersion = "steps\t3";

// A number of the file of steps, or std::nullopt where the field is none.
std::optional<std::size_t> numberIn(std::string const& field)
{
    if (field.empty() || field.size() > 18 ||
        field.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoul(field);
}

// Reads one line of the debugger's file of steps into `stepped`; false where it is none of the
// file's forms.
bool readStepLine(std::vector<std::string> const& fields, Stepped& stepped, StepsEnding& ending)
{
    std::string const& kind = fields[0];
    bool const stepping = !stepped.steps.empty();
    if (kind == "S" && fields.size() == 6) {
        auto const at = numberIn(fields[1]);
        auto const events = numberIn(fields[2]);
        auto const line = numberIn(fields[4]);
        if (!at || !events || !line) {
            return false;
        }
        Step step;
        step.at = *at;
        step.eventsBefore = *events;
        step.file = fields[3];
        step.line = static_cast<int>(*line);
        step.function = fields[5];
        step.text = lineText(step.file, step.line);
        step.number = stepped.steps.size() + 1;
        stepped.steps.push_back(std::move(step));
    } else if (kind == "D" && fields.size() % 2 == 0 && stepping && numberIn(fields[1])) {
        // The step just read is a call of a recursion: how deep it is, and its parameters.
        stepped.steps.back().depth = *numberIn(fields[1]);
        for (std::size_t k = 2; k < fields.size(); k += 2) {
            stepped.steps.back().arguments.emplace_back(fields[k], fields[k + 1]);
        }
    } else if (kind == "C" && fields.size() == 2 && stepping) {
        // What a stop finds made or changed, the line before it did: a call's parameters the
        // line that called.
        std::size_t const last = stepped.steps.size() - 1;
        stepped.steps.at(last == 0 ? 0 : last - 1).changes.push_back(fields[1]);
    } else if (kind == "L" && fields.size() == 2 && stepping) {
        stepped.steps.back().changes.push_back(fields[1]);
    } else if (kind == "F" && fields.size() == 2 && stepping) {
        stepped.steps.back().frames.push_back({fields[1], {}});
    } else if (kind == "V" && fields.size() == 8 && stepping &&
               !stepped.steps.back().frames.empty()) {
        stepped.steps.back().frames.back().variables.push_back({fields[1],
                                                                fields[2],
                                                                fields[3],
                                                                fields[4],
                                                                fields[5],
                                                                fields[6] == "1",
                                                                fields[7],
                                                                {}});
    } else if (kind == "T" && fields.size() == 4 && stepping &&
               !stepped.steps.back().frames.empty() &&
               !stepped.steps.back().frames.back().variables.empty()) {
        stepped.steps.back().frames.back().variables.back().elements.push_back(
            {fields[1], fields[2], fields[3]});
    } else if (kind == "H" && fields.size() == 8 && stepping && numberIn(fields[2]) &&
               (fields[5].empty() || numberIn(fields[5])) &&
               (fields[6].empty() || numberIn(fields[6]))) {
        StepBlock block;
        block.address = fields[1];
        block.bytes = *numberIn(fields[2]);
        block.type = fields[3];
        block.value = fields[4];
        block.size = fields[5].empty() ? 0 : *numberIn(fields[5]);
        block.slots = fields[6].empty() ? 0 : *numberIn(fields[6]);
        block.live = fields[7] == "1";
        stepped.steps.back().heap.push_back(std::move(block));
    } else if (kind == "I" && fields.size() == 5 && stepping &&
               !stepped.steps.back().heap.empty()) {
        stepped.steps.back().heap.back().parts.push_back(
            {fields[1], fields[2], fields[3], fields[4]});
    } else if (kind == "P" && fields.size() == 2) {
        stepped.notes.push_back(fields[1] +
                                "'s values have no printer for gdb here: a vector shows by its "
                                "elements, another container by its type and its size, a string "
                                "by its text, any other by its type alone");
    } else if (kind == "X" && fields.size() == 1 && stepping) {
        // The step before was none: the stop that made it was within the step before that.
        stepped.steps.pop_back();
    } else if (kind == "N" && fields.size() == 2) {
        stepped.notes.push_back(fields[1]);
    } else if (kind == "E" && fields.size() == 3 && numberIn(fields[1])) {
        ending.ended = true;
        ending.cut = fields[2] == "1";
    } else if (kind == "U" && fields.size() == 1) {
        ending.undebugged = true;
    } else {
        return false;
    }
    return true;
}

} // namespace

StepsEnding readStepsFile(std::string const& path, Stepped& stepped)
{
    std::ifstream file(path);
    StepsEnding ending;
    std::string line;
    if (!std::getline(file, line)) {
        return ending;
    }
    if (line != stepsVersion) {
        ending.malformed = line;
        return ending;
    }
    while (std::getline(file, line)) {
        if (!readStepLine(fieldsOf(line), stepped, ending)) {
            ending.malformed = line;
            break;
        }
    }
    return ending;
}
