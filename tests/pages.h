// explain's pages as the tests ask for them: what explain is given for each page, its output in
// each view, made once a process, and what the Markdown of a run says of its marks and output.
#pragma once

#include "support.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace pages {

// A page that explain is asked for: its name, what explain is given, what the program reads,
// and whether its transcript is pinned. The pinned transcript is read by the test that uses it,
// so that a program without its data fails that test, by name, and stops no test's discovery.
struct Asked {
    std::string name;
    std::vector<std::string> args;
    std::string input;
    bool pinned = false;

    std::string transcript() const
    {
        return pinned ? support::program(name).transcript() : std::string();
    }
};

void PrintTo(Asked const& asked, std::ostream* out);

// Each program that the build made, squarecall at a terminal, and a file of one's own where
// explain builds it for this machine.
std::vector<Asked> asked();

// explain's output for `asked`, in the view that `view` asks for ("" for the text view), which
// must be a run that went well. Each is made once a process and kept: ctest runs each test in a
// process of its own, where a test that opens a page again finds it made, and a run of the whole
// binary, as the screenshot target's, makes each page once.
std::string explained(Asked const& asked, std::string const& view);

// The marks of a Markdown table, each in the words of the text view and the page: "@ byte N:
// event, cause at place: text".
std::vector<std::string> markdownMarks(std::string const& markdown);

// The output in the Markdown's fenced block.
std::string fenced(std::string const& markdown);

} // namespace pages
