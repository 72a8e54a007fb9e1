/*
 * Lists the runs of explain that the page tests cover, runs the tool for a chosen view of each,
 * and takes its Markdown apart into pieces that a page can be compared with. A run from asked()
 * goes with a view to explained(), whose output markdownMarks() and fenced() then read as plain
 * text. Outcomes are cached for the life of the process, so tests that ask for the same view share
 * one run of the tool.
 */
#include "pages.h"

#include "harness.h"

#include <cstddef>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pages {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Asked.
void PrintTo(Asked const& asked, std::ostream* out)
{
    *out << asked.name;
}

std::vector<Asked> asked()
{
    std::vector<Asked> result;
    for (std::string const& name : support::builtNames()) {
        support::Program const& program = support::program(name);
        result.push_back({name, {name}, program.inputText(), true});
    }
    result.push_back({"squarecall_terminal", {"--terminal", "squarecall"}, "", false});
    if (!harness::emulated()) { // a file is built for the machine that explain runs on
        result.push_back({"vector_cpp", {std::string(DATA_DIR) + "/vector.cpp"}, "", false});
    }
    return result;
}

std::string explained(Asked const& asked, std::string const& view)
{
    static std::map<std::string, harness::Outcome> made;
    // The key joins view, arguments and input but not the name, so two runs that differ only in
    // name share an outcome.
    std::string key = view;
    for (std::string const& arg : asked.args) {
        key += '\n' + arg;
    }
    key += '\n' + asked.input;
    auto found = made.find(key);
    if (found == made.end()) {
        harness::Options options;
        if (!view.empty()) {
            // The view goes ahead of the run's own arguments, since those may hold a -- with the
            // program's arguments after it.
            options.args.push_back(view);
        }
        options.args.insert(options.args.end(), asked.args.begin(), asked.args.end());
        found = made.emplace(key, harness::run(EXPLAIN_PATH, asked.input, options)).first;
    }
    harness::Outcome const& outcome = found->second;
    EXPECT_EQ(outcome.err, "") << asked.name << " " << view;
    EXPECT_EQ(outcome.exitCode, 0) << asked.name << " " << view;
    return outcome.out;
}

namespace {

// The cells of a row of a Markdown table, \| undone.
std::vector<std::string> cells(std::string const& row)
{
    std::vector<std::string> result;
    std::string cell;
    // Starts past the leading "| " and stops before the closing bar, so the last cell keeps one
    // space, which is trimmed below.
    for (std::size_t i = 2; i + 1 < row.size(); ++i) {
        if (row.compare(i, 2, "\\|") == 0) {
            cell += '|';
            ++i;
        } else if (row.compare(i, 3, " | ") == 0) {
            result.push_back(cell);
            cell.clear();
            i += 2;
        } else {
            cell += row[i];
        }
    }
    if (!cell.empty() && cell.back() == ' ') {
        cell.pop_back();
    }
    result.push_back(cell);
    return result;
}

} // namespace

std::vector<std::string> markdownMarks(std::string const& markdown)
{
    std::vector<std::string> marks;
    std::istringstream lines(markdown);
    // The closing backticks must match the opening ones in number, so code that holds a backtick
    // can be quoted by two: "a.cpp:3: `` x`y ``" gives a.cpp:3 and x`y.
    std::regex const code("^(.*?): (`+) ?(.*?) ?\\2$");
    bool table = false;
    for (std::string line; std::getline(lines, line);) {
        // Rows count only after this separator, which leaves out the heading row above it.
        if (line.rfind("| ---: |", 0) == 0) {
            table = true;
            continue;
        }
        if (!table || line.rfind("| ", 0) != 0) {
            table = table && line.rfind("| ", 0) == 0;
            continue;
        }
        std::vector<std::string> const cell = cells(line);
        EXPECT_EQ(cell.size(), 4U) << line;
        // The check above doesn't end the function, so this keeps the indexing below within the
        // row.
        if (cell.size() != 4) {
            continue;
        }
        std::string mark = "@ byte " + cell[0] + ": " + cell[1];
        mark += cell[2].empty() ? "" : ", " + cell[2];
        std::smatch parts;
        if (std::regex_match(cell[3], parts, code)) {
            mark += " at " + parts[1].str() + ": " + parts[3].str();
        } else if (!cell[3].empty()) {
            mark += " at " + cell[3];
        }
        marks.push_back(mark);
    }
    return marks;
}

std::string fenced(std::string const& markdown)
{
    std::size_t const open = markdown.find("```text\n");
    std::size_t const from = open == std::string::npos ? open : open + 8;
    // Adding 1 to close keeps the final newline: "```text\nhi\n```\n" gives "hi\n".
    std::size_t const close = markdown.find("\n```\n", from);
    return open == std::string::npos || close == std::string::npos
               ? std::string("(no fenced block)")
               : markdown.substr(from, close + 1 - from);
}

} // namespace pages
