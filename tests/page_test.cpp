// explain's page of a run in a real browser: every mark of the text view is on it, beside its
// byte and with its source line; a mark chosen highlights its line and a line its marks, a
// learner's predictions are scored against the run, the page loads nothing from elsewhere, and it
// prints black on white within A4. A screenshot and a PDF of each page are kept in the build tree.
#include "pages.h"
#include "run_page.h"
#include "support.h"

#include <cstddef>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pages {

std::unique_ptr<browser::Browser> Page::browser_;

} // namespace pages

namespace {

using pages::Asked;
using pages::asked;
using pages::markdownMarks;
using pages::Page;
using pages::Shown;

std::string pageName(::testing::TestParamInfo<Asked> const& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Explained, Page, ::testing::ValuesIn(asked()), pageName);

constexpr char const* marks = "Array.from(document.querySelectorAll('.mark'))";
constexpr char const* placed = "Array.from(document.querySelectorAll('.mark[data-src]'))";

std::string lineOf(std::string const& place)
{
    return "document.getElementById('L" + place.substr(0, place.find(':')) + "-" +
           place.substr(place.find(':') + 1) + "')";
}

// Every mark is on the page as explain's Markdown has it, beside the byte where it happened: the
// rows before it are the transcript up to that byte. Every mark with a source line names a line
// that the page shows, with the very text the mark quotes. The strip has a step for every
// allocation and release and a tick for every write.
TEST_P(Page, ShowsEveryMarkBesideItsByteWithItsLine)
{
    Shown const shown = open();
    std::vector<std::string> const expected = markdownMarks(shown.markdown);
    EXPECT_EQ(list(std::string(marks) + ".map(m => m.textContent)"), expected);

    // Each mark comes after the rows that show the bytes before it, and the rows are the whole
    // transcript, each ending in $ at a line end and in \ where a mark cuts it.
    std::vector<std::string> const order = list(
        "Array.from(document.querySelectorAll('.row, .mark')).map(e => e.classList.contains('row')"
        " ? 'row ' + e.textContent : 'mark ' + e.dataset.at)");
    std::string rows;
    for (std::string const& item : order) {
        if (item.rfind("row ", 0) == 0) {
            std::string const piece = item.substr(4, item.size() - 5);
            rows += piece + (item.back() == '$' ? "\n" : "");
        } else {
            std::string upTo;
            for (char const c : shown.transcript.substr(0, std::stoul(item.substr(5)))) {
                upTo += c == '\n' ? std::string("\n") : harness::escaped(std::string_view(&c, 1));
            }
            EXPECT_EQ(rows, upTo) << "before the mark at byte " << item.substr(5);
        }
    }
    std::string whole;
    for (char const c : shown.transcript) {
        whole += c == '\n' ? std::string("\n") : harness::escaped(std::string_view(&c, 1));
    }
    EXPECT_EQ(rows, whole);

    std::vector<std::string> const lines = list(
        std::string(placed) +
        ".map(m => { const line = document.getElementById('L' + m.dataset.src.replace(':', '-'));"
        " return line ? line.querySelector('code').textContent.trim() + ' | ' +"
        " m.querySelector('code').textContent : 'no line ' + m.dataset.src; })");
    auto const withLines = static_cast<std::size_t>(
        std::count_if(expected.begin(), expected.end(), [](std::string const& mark) {
            return mark.find(" at ") != std::string::npos;
        }));
    EXPECT_EQ(lines.size(), withLines);
    for (std::string const& line : lines) {
        std::size_t const bar = line.find(" | ");
        ASSERT_NE(bar, std::string::npos) << line;
        EXPECT_EQ(line.substr(0, bar), line.substr(bar + 3));
    }

    auto const count = [&](char const* what) {
        return static_cast<std::size_t>(
            std::count_if(expected.begin(), expected.end(), [&](std::string const& mark) {
                return mark.find(what) != std::string::npos;
            }));
    };
    std::string const step = evaluate("document.querySelector('.strip .live').getAttribute('d')");
    std::string const ticks = evaluate("document.querySelector('.strip .ticks').getAttribute('d')");
    EXPECT_EQ(static_cast<std::size_t>(std::count(step.begin(), step.end(), 'V')),
              count(" allocated, ") + count(" released, "));
    EXPECT_EQ(static_cast<std::size_t>(std::count(ticks.begin(), ticks.end(), 'v')),
              count(": write "));

    std::string const screenshot = std::string(PAGES_DIR) + "/" + GetParam().name + ".png";
    browser_->screenshot(screenshot);
    EXPECT_EQ(harness::readFile(screenshot, 8), "\x89PNG\r\n\x1a\n");
}

// A mark chosen, by a click or by Enter, highlights its source line and no other; a line chosen
// highlights the marks that it led to.
TEST_P(Page, ChoosingAMarkHighlightsItsLine)
{
    open();
    std::string const chosenLines =
        "Array.from(document.querySelectorAll('.line.chosen')).map(l => l.dataset.src).join(' ')";
    if (evaluate(std::string(placed) + ".length") == "0") {
        browser_->click("document.querySelector('.mark')");
        EXPECT_EQ(evaluate("document.querySelectorAll('.mark.chosen').length"), "1");
        EXPECT_EQ(evaluate(chosenLines), "");
        return;
    }
    std::string const first = evaluate(std::string(placed) + "[0].dataset.src");
    browser_->click(std::string(placed) + "[0]");
    EXPECT_EQ(evaluate(chosenLines), first);
    EXPECT_EQ(evaluate(std::string(placed) + "[0].classList.contains('chosen')"), "true");

    std::string const last = evaluate(std::string(placed) + ".slice(-1)[0].dataset.src");
    browser_->pressEnter(std::string(placed) + ".slice(-1)[0]");
    EXPECT_EQ(evaluate(chosenLines), last);

    browser_->click(lineOf(first));
    std::vector<std::string> const chosen =
        list("Array.from(document.querySelectorAll('.mark.chosen')).map(m => m.dataset.src + ' ' +"
             " m.dataset.caller)");
    EXPECT_FALSE(chosen.empty());
    EXPECT_EQ(evaluate(std::string(placed) + "[0].classList.contains('chosen')"), "true");
    for (std::string const& mark : chosen) {
        std::istringstream places(mark);
        std::string own;
        std::string caller;
        places >> own >> caller;
        EXPECT_TRUE(own == first || caller == first) << mark;
    }
}

// With Predict on, the marks hide; the learner chooses the row of the first write, a row after
// which no write came, the line of the first allocation and a line that allocates nothing, then
// reveals: each choice is scored against the marks, and the writes and lines not chosen are
// missed.
TEST_P(Page, PredictThenRevealScoresEachChoice)
{
    Shown const shown = open();
    std::vector<std::string> const expected = markdownMarks(shown.markdown);
    auto const rowOf = [&](std::size_t byte) {
        return static_cast<std::size_t>(std::count(
            shown.transcript.begin(), shown.transcript.begin() + static_cast<long>(byte), '\n'));
    };
    std::set<std::size_t> writeRows;
    std::regex const write("^@ byte ([0-9]+): write ");
    for (std::string const& mark : expected) {
        std::smatch byte;
        if (std::regex_search(mark, byte, write)) {
            writeRows.insert(rowOf(std::stoul(byte[1].str()) - 1));
        }
    }
    ASSERT_FALSE(writeRows.empty());
    std::size_t const rows = rowOf(shown.transcript.size()) +
                             (shown.transcript.empty() || shown.transcript.back() == '\n' ? 0 : 1);
    std::size_t extraRow = 0;
    while (extraRow < rows && writeRows.count(extraRow) != 0) {
        ++extraRow;
    }
    bool const hasExtraRow = extraRow < rows;

    // The places of the allocations, and a line that leads to none.
    std::vector<std::string> const allocations =
        list("Array.from(document.querySelectorAll('.mark.allocation[data-src]')).map(m =>"
             " m.dataset.src + ' ' + (m.dataset.caller || '-'))");
    std::string const lineCount = evaluate("document.querySelectorAll('.line').length");
    std::set<std::string> leading;
    for (std::string const& allocation : allocations) {
        leading.insert(allocation.substr(0, allocation.find(' ')));
        leading.insert(allocation.substr(allocation.find(' ') + 1));
    }
    std::string extraLine;
    for (int line = 1; line <= std::stoi(lineCount) && extraLine.empty(); ++line) {
        if (leading.count("0:" + std::to_string(line)) == 0) {
            extraLine = "0:" + std::to_string(line);
        }
    }

    browser_->click("document.getElementById('predict')");
    EXPECT_EQ(evaluate(std::string(marks) + ".filter(m => m.offsetParent !== null).length"), "0");
    EXPECT_EQ(evaluate("document.querySelector('.strip').offsetParent"), "null");
    // The totals would tell how many writes and allocations to find.
    EXPECT_EQ(evaluate("document.querySelector('.totals').offsetParent"), "null");
    std::string const firstRow = std::to_string(*writeRows.begin());
    auto const rowPiece = [](std::string const& row) {
        return "document.querySelector('.row[data-row=\"" + row + "\"]')";
    };
    browser_->click(rowPiece(firstRow));
    if (hasExtraRow) {
        browser_->pressEnter(rowPiece(std::to_string(extraRow)));
    }
    std::string const chosenLine =
        allocations.empty() ? "" : allocations.front().substr(0, allocations.front().find(' '));
    if (!chosenLine.empty()) {
        browser_->click(lineOf(chosenLine));
    }
    if (!extraLine.empty()) {
        browser_->click(lineOf(extraLine));
    }
    browser_->click("document.getElementById('reveal')");

    std::string score = "Rows followed by a write: 1 right, " +
                        std::to_string(writeRows.size() - 1) + " missed, " +
                        (hasExtraRow ? "1" : "0") + " extra. ";
    if (allocations.empty()) {
        score += "No allocation has a source line here.";
    } else {
        std::set<std::string> missed;
        for (std::string const& allocation : allocations) {
            std::string const own = allocation.substr(0, allocation.find(' '));
            if (own != chosenLine && allocation.substr(allocation.find(' ') + 1) != chosenLine) {
                missed.insert(own);
            }
        }
        score += "Lines that allocate: 1 right, " + std::to_string(missed.size()) + " missed, " +
                 (extraLine.empty() ? "0" : "1") + " extra.";
    }
    EXPECT_EQ(evaluate("document.getElementById('score').textContent"), score);
    auto const scored = [&](std::string const& element) {
        return evaluate("['right', 'missed', 'extra'].filter(c => (" + element +
                        ").classList.contains(c)).join(' ')");
    };
    auto const lastPiece = [](std::string const& row) {
        return "Array.from(document.querySelectorAll('.row[data-row=\"" + row +
               "\"]')).slice(-1)[0]";
    };
    EXPECT_EQ(scored(lastPiece(firstRow)), "right");
    if (hasExtraRow) {
        EXPECT_EQ(scored(lastPiece(std::to_string(extraRow))), "extra");
    }
    if (writeRows.size() > 1) {
        EXPECT_EQ(scored(lastPiece(std::to_string(*writeRows.rbegin()))), "missed");
    }
    if (!chosenLine.empty()) {
        EXPECT_EQ(scored(lineOf(chosenLine)), "right");
    }
    if (!extraLine.empty() && !allocations.empty()) {
        EXPECT_EQ(scored(lineOf(extraLine)), "extra");
    }
    EXPECT_EQ(evaluate(std::string(marks) + ".filter(m => m.offsetParent === null).length"), "0");
}

// The page needs nothing from elsewhere: with the network cut off it makes no request but for
// itself, and names no resource to load.
TEST_P(Page, LoadsNothingFromElsewhere)
{
    Shown const shown = open();
    EXPECT_EQ(browser_->requests(), std::vector<std::string>{shown.url});
    EXPECT_EQ(evaluate("document.querySelectorAll('[src], [href], link, iframe, object, embed,"
                       " img, base').length"),
              "0");
    EXPECT_EQ(evaluate("document.querySelectorAll('script').length"), "1");
}

// Printed, the page fits the width of A4 and of US Letter within their margins and hides its
// controls. As it is, it is black on white and shows every mark; with Predict on, it is a
// worksheet to hand out: the source and the output, no mark, no strip and no totals, what to do,
// and a box after each row and each source line.
TEST_P(Page, PrintsWithinA4AsItIsOrAsAWorksheet)
{
    struct Case {
        char const* what;
        bool predict;
        std::vector<std::string> hidden;
        char const* pdf; // the file's ending
    };
    std::vector<Case> const cases = {
        {"as it is", false, {".controls"}, ".pdf"},
        {"a worksheet, with Predict on",
         true,
         {".strip", ".totals", ".controls"},
         ".worksheet.pdf"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        if (c.predict) {
            browser_->click("document.getElementById('predict')");
        }
        browser_->emulate("print", 703); // 210 mm less two 12 mm margins, at 96 pixels an inch
        EXPECT_EQ(evaluate("document.documentElement.scrollWidth <= 703"), "true");
        for (std::string const& hidden : c.hidden) {
            EXPECT_EQ(evaluate("document.querySelector('" + hidden + "').offsetParent"), "null")
                << hidden;
        }
        // Every mark shown, or none.
        EXPECT_EQ(evaluate(std::string(marks) + ".filter(m => (m.offsetParent === null) === " +
                           (c.predict ? "false" : "true") + ").length"),
                  "0");
        if (c.predict) {
            EXPECT_NE(evaluate("document.querySelector('.worksheet').offsetParent"), "null");
            for (char const* boxed : {".row", ".line"}) {
                EXPECT_EQ(evaluate("Array.from(document.querySelectorAll('" + std::string(boxed) +
                                   "')).filter(e => getComputedStyle(e, '::after').content !== "
                                   "'\"\\u2610\"').length"),
                          "0")
                    << boxed;
            }
        } else {
            EXPECT_EQ(evaluate(std::string(marks) +
                               ".filter(m => getComputedStyle(m).color !== 'rgb(0, 0, 0)').length"),
                      "0");
            EXPECT_EQ(evaluate("getComputedStyle(document.body).backgroundColor"),
                      "rgb(255, 255, 255)");
        }
        std::string const pdf = std::string(PAGES_DIR) + "/" + GetParam().name + c.pdf;
        browser_->printToPdf(pdf);
        EXPECT_EQ(harness::readFile(pdf, 5), "%PDF-");
    }
}

} // namespace
