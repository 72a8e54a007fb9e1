// The parts of explain's page that its view puts together: text as HTML, the program's source
// files as the page shows them, and the data and controls of its step-through.
#pragma once

#include "model.h"

#include <cstddef>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Text for HTML: & < > and " as entities, and bytes that are not UTF-8 as explain shows them.
std::string html(std::string_view text);

// A mark of a page without steps.
inline constexpr std::size_t noSteps = static_cast<std::size_t>(-1);

// The program's own source files that the page shows: its main one first, then every other that
// a mark names, each by the index that its lines' ids carry.
class Sources {
  public:
    Sources(std::string const& main, std::vector<Mark> const& marks,
            std::vector<Step> const& steps);

    // "F:L" for line L of file F, or empty where the page does not show that file.
    std::string place(std::string const& file, int line) const;

    void write(std::ostream& out) const;

  private:
    struct File {
        std::string name;
        std::string text;
    };
    std::vector<File> files_;
    std::map<std::string, std::size_t> index_;
    mutable std::map<std::string, std::string> keys_;

    std::string key(std::string const& path) const;
    void add(std::string const& path);
};

// The steps for the page's stepper, as JSON: for each, its place among the page's source lines,
// the text view's words for it, the bytes written before it, and the state of its frames and
// heap, each block with the mark of its allocation among `marks`.
void writeStepsData(std::ostream& out, std::vector<Step> const& steps, Sources const& sources,
                    std::vector<Mark> const& marks);

// The stepper's controls, one place for each step and one for the end of the run, and the place
// where it draws the frames of the step it is at.
void writeStepper(std::ostream& out, std::size_t count);

// The steps of both runs of a compare, side by side: one stepper for the two, over their steps
// aligned, with the data of both runs' steps.
void writeComparedSteps(std::ostream& out, Compared const& page);
