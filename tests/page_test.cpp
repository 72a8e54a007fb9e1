// explain's page and its Markdown: every mark of the text view is on both, with its source line;
// in a real browser, a mark chosen highlights its line and a line its marks, a learner's
// predictions are scored against the run, the page loads nothing from elsewhere, and it prints
// black on white within A4. A screenshot and a PDF of each page are kept in the build tree.
#include "browser.h"
#include "stepped_page.h"
#include "support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using ::testing::HasSubstr;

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

// explain's output for `asked`, in the view that `view` asks for ("" for the text view), which
// must be a run that went well. Each is made once a process and kept: ctest runs each test in a
// process of its own, where a test that opens a page again finds it made, and a run of the whole
// binary, as the screenshot target's, makes each page once.
std::string explained(Asked const& asked, std::string const& view)
{
    static std::map<std::string, harness::Outcome> made;
    std::string key = view;
    for (std::string const& arg : asked.args) {
        key += '\n' + arg;
    }
    key += '\n' + asked.input;
    auto found = made.find(key);
    if (found == made.end()) {
        harness::Options options;
        if (!view.empty()) {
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

// The cells of a row of a Markdown table, \| undone.
std::vector<std::string> cells(std::string const& row)
{
    std::vector<std::string> result;
    std::string cell;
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

// The marks of a Markdown table, each in the words of the text view and the page: "@ byte N:
// event, cause at place: text".
std::vector<std::string> markdownMarks(std::string const& markdown)
{
    std::vector<std::string> marks;
    std::istringstream lines(markdown);
    std::regex const code("^(.*?): (`+) ?(.*?) ?\\2$");
    bool table = false;
    for (std::string line; std::getline(lines, line);) {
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

// The output in the Markdown's fenced block.
std::string fenced(std::string const& markdown)
{
    std::size_t const open = markdown.find("```text\n");
    std::size_t const from = open == std::string::npos ? open : open + 8;
    std::size_t const close = markdown.find("\n```\n", from);
    return open == std::string::npos || close == std::string::npos
               ? std::string("(no fenced block)")
               : markdown.substr(from, close + 1 - from);
}

std::string trimmed(std::string text)
{
    text.erase(0, text.find_first_not_of(' '));
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The Markdown has the transcript as it is and one row for every mark of the text view, with its
// cause and source line; the text view may cut a long line short, never say other words.
TEST(Markdown, HoldsTheTranscriptAndEveryMark)
{
    for (Asked const& page : asked()) {
        SCOPED_TRACE(page.name);
        std::string const markdown = explained(page, "--markdown");
        if (std::string const transcript = page.transcript(); !transcript.empty()) {
            EXPECT_EQ(fenced(markdown), transcript);
        }
        std::vector<std::string> const rows = markdownMarks(markdown);
        std::vector<std::string> const marks = support::marksIn(explained(page, ""));
        ASSERT_EQ(rows.size(), marks.size()) << markdown;
        ASSERT_FALSE(rows.empty());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            std::istringstream lines(marks[i]);
            for (std::string line; std::getline(lines, line);) {
                std::string piece = trimmed(line);
                if (piece.size() > 3 && piece.compare(piece.size() - 3, 3, "...") == 0) {
                    piece.resize(piece.size() - 3);
                }
                EXPECT_THAT(rows[i], HasSubstr(piece))
                    << "text view: " << piece << "\nMarkdown: " << rows[i];
            }
        }
    }
}

// What a page has for the tests: its file in the build tree, and explain's Markdown of the same
// run, by which its marks are checked.
struct Shown {
    std::string url;
    std::string markdown;
    std::string transcript;
};

class Page : public ::testing::TestWithParam<Asked> {
  protected:
    static void SetUpTestSuite()
    {
        std::string const chromium = browser::installed();
        if (!chromium.empty()) {
            browser_ = std::make_unique<browser::Browser>(chromium);
        }
    }
    static void TearDownTestSuite()
    {
        browser_.reset();
    }

    void SetUp() override
    {
        if (!browser_) {
            if (std::getenv("MECHANISMS_REQUIRE_BROWSER") != nullptr) {
                FAIL() << "chromium is not on the PATH, and these tests must run here";
            }
            GTEST_SKIP() << "chromium is not on the PATH (Debian package chromium): the pages "
                            "are not tested in a browser";
        }
    }

    // Writes the page into the build tree and opens it, as wide as a projector's screen.
    static Shown open()
    {
        Asked const& page = GetParam();
        std::string const path = std::string(PAGES_DIR) + "/" + page.name + ".html";
        std::filesystem::create_directories(PAGES_DIR);
        // Each test of a page writes it, so each writes a file of its own and renames it into
        // place: a page that another test is loading is never seen half written.
        std::string const own = path + "." + std::to_string(getpid());
        std::ofstream(own, std::ios::binary) << explained(page, "--html");
        std::filesystem::rename(own, path);
        std::string const markdown = explained(page, "--markdown");
        browser_->open("file://" + path, 1400);
        return {"file://" + path, markdown, fenced(markdown)};
    }

    static std::string evaluate(std::string const& expression)
    {
        return browser_->evaluate(expression);
    }

    static std::vector<std::string> list(std::string const& expression)
    {
        std::vector<std::string> items;
        std::istringstream lines(evaluate(expression + ".join('\\n')"));
        for (std::string line; std::getline(lines, line);) {
            items.push_back(line);
        }
        return items;
    }

    static std::unique_ptr<browser::Browser> browser_;
};

std::unique_ptr<browser::Browser> Page::browser_;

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

// A loop's marks fold on the page as in the text view: one line that opens on a click to list
// the marks it stands for, each at its row's end with the cause and line of the marks shown, and
// Reveal scores the rows of every write in the fold, on a page of 100,000 rows as on one of 20.
TEST(Folds, OpenOnAClickAndAreScored)
{
    SKIP_UNDER_EMULATOR();
    std::string const chromium = browser::installed();
    if (chromium.empty()) {
        if (std::getenv("MECHANISMS_REQUIRE_BROWSER") != nullptr) {
            FAIL() << "chromium is not on the PATH, and these tests must run here";
        }
        GTEST_SKIP() << "chromium is not on the PATH (Debian package chromium)";
    }
    browser::Browser browser(chromium);
    std::filesystem::create_directories(PAGES_DIR);
    for (std::size_t const n : {std::size_t{20}, std::size_t{100000}}) {
        SCOPED_TRACE(n);
        Asked const loop{"loops_" + std::to_string(n),
                         {std::string(DATA_DIR) + "/loops.cpp", "--", "writes", std::to_string(n)},
                         "",
                         false};
        std::string const text = explained(loop, "");
        std::string const path = std::string(PAGES_DIR) + "/" + loop.name + ".html";
        std::ofstream(path, std::ios::binary) << explained(loop, "--html");
        browser.open("file://" + path, 1400);
        auto const visible = [&] {
            return browser.evaluate(
                "Array.from(document.querySelectorAll('.mark')).filter(m => m.checkVisibility())"
                ".length");
        };
        std::string const fold = text.substr(text.find("  ... and ") + 2);
        EXPECT_EQ(browser.evaluate("document.querySelector('.fold summary').textContent"),
                  fold.substr(0, fold.find('\n')) +
                      (n > 1003 ? " (the first 1000 are listed)" : ""));
        EXPECT_EQ(visible(), "3");
        browser.click("document.querySelector('.fold summary')");
        std::size_t const listed = std::min<std::size_t>(n - 3, 1000);
        EXPECT_EQ(visible(), std::to_string(3 + listed));
        // Each listed mark stands at the end of its row, with the cause and line of the first.
        std::string const first = support::marksIn(text).front();
        std::size_t const from = first.find(", std::endl at ");
        std::string const cause = first.substr(from, first.find(" in main", from) + 8 - from);
        std::size_t byte = 0;
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < 3 + listed; ++i) {
            byte += std::to_string(i).size() + 1;
            if (i >= 3) {
                expected.push_back(std::to_string(byte) + " " + cause);
            }
        }
        std::string const listedMarks = browser.evaluate(
            "Array.from(document.querySelectorAll('.fold .mark')).map(m => { const t = "
            "m.textContent, i = t.indexOf(', std::endl at '); return m.dataset.at + ' ' + "
            "t.substring(i, t.indexOf(' in main', i) + 8); }).join('\\n')");
        std::string joined;
        for (auto const& line : expected) {
            joined += (joined.empty() ? "" : "\n") + line;
        }
        EXPECT_EQ(listedMarks, joined);
        // Predicted by no row, every write is missed, those in the fold included.
        browser.click("document.getElementById('predict')");
        EXPECT_EQ(browser.evaluate("document.querySelector('.fold').checkVisibility()"), "false");
        browser.click("document.getElementById('reveal')");
        EXPECT_EQ(browser.evaluate("document.getElementById('score').textContent"),
                  "Rows followed by a write: 0 right, " + std::to_string(n) +
                      " missed, 0 extra. No allocation has a source line here.");
    }
}

} // namespace

// A page of steps: explain's text view with --steps says what each position should show.
class Stepping : public SteppedPage {
  protected:
    // Opens the page of steps of `asked` at `hash` (empty, or "#step-N"), and returns the steps
    // of its text view.
    static std::vector<support::StepShown> open(Asked const& asked, std::string const& hash = "")
    {
        Asked stepped = asked;
        stepped.args.insert(stepped.args.begin(), "--steps");
        std::string const path = std::string(PAGES_DIR) + "/" + asked.name + ".steps.html";
        std::filesystem::create_directories(PAGES_DIR);
        std::ofstream(path, std::ios::binary) << explained(stepped, "--html");
        url_ = "file://" + path;
        browser_->open(url_ + hash, 1400);
        return support::stepsIn(explained(stepped, ""));
    }

    static void press(char const* key)
    {
        evaluate(std::string("document.dispatchEvent(new KeyboardEvent('keydown', {key: '") + key +
                 "', bubbles: true}))");
    }

    // The position of the step whose line begins with `line`.
    static std::size_t positionOf(std::vector<support::StepShown> const& steps,
                                  std::string const& line)
    {
        auto const found = std::find_if(steps.begin(), steps.end(), [&](auto const& step) {
            return step.line.rfind("> " + line, 0) == 0;
        });
        EXPECT_NE(found, steps.end()) << line;
        return static_cast<std::size_t>(found - steps.begin());
    }

    // The arrows drawn, each "from-name -> to-name" by the rows they join, and whether the arrow
    // ends inside the row it points to.
    static std::string arrows()
    {
        return evaluate(
            "Array.from(document.querySelectorAll('#frames .arrow')).map(a => {"
            " const to = document.getElementById(a.dataset.to).getBoundingClientRect();"
            " const box = document.getElementById('frames').getBoundingClientRect();"
            " const end = a.getPointAtLength(a.getTotalLength());"
            " const x = end.x + box.left, y = end.y + box.top;"
            " const inside = x >= to.left && x <= to.right && y >= to.top && y <= to.bottom;"
            " const name = (id) => { const row = document.getElementById(id);"
            "   const frame = row.closest('.frame').querySelector('h3').textContent;"
            "   return row.dataset.name ? frame + ' ' + row.dataset.name"
            "     : frame + ' ' + row.closest('.variable').dataset.name + ' ' +"
            "       row.querySelector('th').textContent; };"
            " return name(a.dataset.from) + ' -> ' + name(a.dataset.to) +"
            "   (inside ? '' : ' (ends outside)'); }).join('\\n')");
    }

    static std::string url_;
};

std::string Stepping::url_;

Asked const squarecall{"squarecall", {"squarecall"}, "", false};
Asked const own{"stepping_cpp", {std::string(DATA_DIR) + "/stepping.cpp"}, "", false};

// squarecall's call by reference, from the steps that are its lesson (tests/data/
// squarecall.steps): the place of the step inside the function called, that function, and its
// parameter with what it refers to, by frame and name, and its value; a pointer or a reference.
struct Passed {
    std::string place;
    std::string callee;
    std::string parameter;
    std::string frame;
    std::string target;
    std::string value;
    bool pointer = false;
};

Passed passedByReference()
{
    lessons::StepsLesson const lesson =
        lessons::readSteps(std::string(DATA_DIR) + "/squarecall.steps");
    std::regex const refers(R"(^(\w+) (refers|points) to (\w+) in (\w+) \(([^)]*)\))");
    for (std::size_t s = 1; s < lesson.steps.size(); ++s) {
        for (std::string const& change : lesson.steps[s - 1].changes) {
            std::smatch said;
            if (std::regex_search(change, said, refers)) {
                std::string const place = lessons::placeOf(lesson.steps[s].line);
                return {place,
                        place.substr(place.find(" in ") + 4),
                        said[1],
                        said[4],
                        said[3],
                        said[5],
                        said[2] == "points"};
            }
        }
    }
    ADD_FAILURE() << "squarecall.steps has no step that passes a reference or a pointer";
    return {};
}

// At each position, the page shows the line of the text view's step, what the step before it
// did, and the output written before it; after the last, the whole output and no frame.
TEST_F(Stepping, EachPositionShowsItsLineWhatTheStepBeforeDidAndTheOutputSoFar)
{
    for (Asked const& asked : {squarecall, own}) {
        SCOPED_TRACE(asked.name);
        std::vector<support::StepShown> const steps = open(asked);
        ASSERT_FALSE(steps.empty());
        ASSERT_EQ(evaluate("document.getElementById('step').max"), std::to_string(steps.size()));
        std::string const shownRows =
            "Array.from(document.querySelectorAll('.transcript .row')).filter(r =>"
            " r.checkVisibility()).map(r => r.textContent.slice(0, -1) + (r.textContent.endsWith("
            "'$') ? '\\n' : '')).join('')";
        std::string const didItems =
            "Array.from(document.querySelectorAll('#step-did li')).map(i => i.textContent)"
            ".join('\\n')";
        auto const joined = [](std::vector<std::string> const& lines) {
            std::string result;
            for (std::string const& line : lines) {
                result += (result.empty() ? "" : "\n") + line;
            }
            return result;
        };
        for (std::size_t s = 0; s < steps.size(); ++s) {
            SCOPED_TRACE(steps[s].line);
            if (s > 0) {
                press("ArrowRight");
            }
            EXPECT_EQ(evaluate("document.getElementById('step').value"), std::to_string(s));
            EXPECT_EQ("> " + evaluate("document.getElementById('step-line').textContent"),
                      steps[s].line);
            EXPECT_EQ(evaluate(didItems), s == 0 ? "" : joined(steps[s - 1].changes));
            EXPECT_EQ(evaluate(shownRows), steps[s].before);
            EXPECT_EQ(evaluate("Array.from(document.querySelectorAll('.transcript > .mark,"
                               " .transcript > .fold')).filter(m => m.checkVisibility()).length"),
                      std::to_string(steps[s].marksBefore));
            EXPECT_EQ(evaluate("document.querySelector('.line.current').dataset.src"),
                      evaluate("document.querySelector('#L' + JSON.parse(document.getElementById("
                               "'steps').textContent)[" +
                               std::to_string(s) + "].place.replace(':', '-')).dataset.src"));
        }
        press("ArrowRight");
        EXPECT_EQ(evaluate("document.getElementById('step-count').textContent"),
                  "after the last of " + std::to_string(steps.size()) + " steps");
        EXPECT_EQ(evaluate(didItems), joined(steps.back().changes));
        EXPECT_EQ(evaluate("document.querySelectorAll('.transcript .later').length"), "0");
        EXPECT_EQ(evaluate("document.getElementById('frames').textContent"),
                  "The run has ended: no frame is left.");
        press("ArrowLeft");
        EXPECT_EQ(evaluate("document.getElementById('step').value"),
                  std::to_string(steps.size() - 1));
    }
}

// A reference or a pointer is an arrow that ends on what it refers to: squareByReference's
// parameter on main's z, a reference on the element of a vector, a pointer on the variable
// whose address it holds, and not on the loop's variable of the same name, gone by then.
TEST_F(Stepping, DrawEachReferenceAndPointerAsAnArrowToWhatItRefersTo)
{
    auto steps = open(squarecall);
    // The page of steps, like any page of explain's, loads nothing from elsewhere.
    EXPECT_EQ(browser_->requests(), std::vector<std::string>{url_});
    Passed const passed = passedByReference();
    std::size_t const inside = positionOf(steps, passed.place);
    browser_->open(url_ + "#step-" + std::to_string(inside + 1), 1400);
    EXPECT_EQ(arrows(),
              passed.callee + " " + passed.parameter + " -> " + passed.frame + " " + passed.target);
    // The parameter is labelled as one, beside its value: a reference's is the value it refers
    // to, a pointer's the address it holds.
    std::string const variables =
        evaluate("Array.from(document.querySelectorAll('#frames .variable')).map(r =>"
                 " r.querySelector('th').textContent + '=' +"
                 " r.querySelector('.value').textContent).join(' ')");
    if (passed.pointer) {
        EXPECT_THAT(variables, ::testing::MatchesRegex("x=2 z=4 " + passed.parameter +
                                                       "parameter=0x[0-9a-f]+"));
    } else {
        EXPECT_EQ(variables, "x=2 z=4 " + passed.parameter + "parameter=" + passed.value);
    }
    browser_->screenshot(std::string(PAGES_DIR) + "/squarecall.steps.png");
    // Only the frames of the calls under way: not squareByValue's, which has returned.
    EXPECT_EQ(evaluate("document.querySelector('#frames').textContent.includes('squareByValue')"),
              "false");

    steps = open(own);
    std::size_t const referred = positionOf(steps, "stepping.cpp:25 in main");
    browser_->open(url_ + "#step-" + std::to_string(referred + 1), 1400);
    EXPECT_EQ(arrows(), "main second -> main v [1]");
    // The vector is a table of its elements, each by its index and value.
    EXPECT_EQ(evaluate("Array.from(document.querySelectorAll('#frames .element')).map(e =>"
                       " e.textContent).join(' ')"),
              "[0]1 [1]2 [2]3");
    std::size_t const pointed = positionOf(steps, "stepping.cpp:27 in main");
    browser_->open(url_ + "#step-" + std::to_string(pointed + 1), 1400);
    EXPECT_EQ(arrows(), "main second -> main v [1]\nmain pointer -> main i");
    // Inside the loop, its i hides main's, and the page says so.
    std::size_t const loop = positionOf(steps, "stepping.cpp:21 in main");
    browser_->open(url_ + "#step-" + std::to_string(loop + 1), 1400);
    EXPECT_EQ(evaluate("Array.from(document.querySelectorAll('#frames .variable')).filter(r =>"
                       " r.dataset.name === 'i').map(r => r.querySelector('.value').textContent +"
                       " (r.classList.contains('hidden') ? ', hidden' : '')).sort().join('; ')"),
              "0; 10, hidden");
}

// With Predict each step on, the values that the next step changes hide until guessed; Reveal
// scores each guess against the run and shows what the step did.
TEST_F(Stepping, PredictThenRevealScoresEachGuess)
{
    std::vector<support::StepShown> const steps = open(squarecall);
    Passed const passed = passedByReference();
    std::size_t const squaring = positionOf(steps, passed.place);
    browser_->open(url_ + "#step-" + std::to_string(squaring + 1), 1400);
    browser_->click("document.getElementById('step-predict')");
    browser_->click("document.getElementById('step-on')");
    // What the squaring changes, each by its name and its new value, to be guessed: an object
    // seen through a reference by the reference's name too.
    std::map<std::string, std::string> answers;
    std::string const through = ", seen through ";
    for (std::string const& change : steps[squaring].changes) {
        std::string const name = change.substr(0, change.find(": "));
        std::size_t const from = change.rfind(" -> ") + 4;
        std::size_t const seen = change.find(through, from);
        std::string const value = change.substr(from, seen - from);
        answers[name.substr(name.rfind(' ') + 1)] = value;
        if (seen != std::string::npos) {
            answers[change.substr(seen + through.size())] = value;
        }
    }
    ASSERT_FALSE(answers.empty());
    std::string names;
    std::string typed;
    std::string scored;
    for (auto const& [name, value] : answers) {
        bool const first = name == answers.begin()->first;
        names += (names.empty() ? "" : " ") + name;
        typed.append(typed.empty() ? "" : " ").append(name).append("=").append(value);
        typed.append(first ? "" : "0");
        scored.append(scored.empty() ? "" : ", ").append(name).append(first ? " right" : " missed");
    }
    std::string const guesses = "Array.from(document.querySelectorAll('#frames .guess'))";
    EXPECT_EQ(evaluate(guesses + ".map(g => document.getElementById(g.dataset.row).dataset.name)"
                                 ".sort().join(' ')"),
              names);
    EXPECT_EQ(evaluate("document.querySelectorAll('#step-did li').length"), "0");
    // The first guessed right, blanks around it aside, and the others wrong.
    for (auto const& [name, value] : answers) {
        bool const first = name == answers.begin()->first;
        std::string script = guesses;
        script.append(".find(g => document.getElementById(g.dataset.row).dataset.name === '");
        script.append(name).append("').value = '");
        script.append(first ? " " + value + " " : value + "0").append("'");
        evaluate(script);
    }
    // A window of another width keeps the guesses typed, and the arrow follows its rows.
    browser_->emulate("screen", 1000);
    EXPECT_EQ(evaluate(guesses + ".map(g => document.getElementById(g.dataset.row).dataset.name +"
                                 " '=' + g.value.trim()).sort().join(' ')"),
              typed);
    EXPECT_EQ(arrows(),
              passed.callee + " " + passed.parameter + " -> " + passed.frame + " " + passed.target);
    browser_->click("document.getElementById('step-reveal')");
    EXPECT_EQ(evaluate("document.getElementById('step-score').textContent"),
              "1 of " + std::to_string(answers.size()) + " right");
    EXPECT_EQ(
        evaluate(
            "Array.from(document.querySelectorAll('#frames .right, #frames .missed'))"
            ".map(r => r.dataset.name + ' ' + r.className.split(' ').pop()).sort().join(', ')"),
        scored);
    std::string did;
    for (std::string const& change : steps[squaring].changes) {
        did += (did.empty() ? "" : "\n") + change;
    }
    EXPECT_EQ(evaluate("Array.from(document.querySelectorAll('#step-did li')).map(i =>"
                       " i.textContent).join('\\n')"),
              did);
    // A step that changes nothing leaves nothing to guess.
    browser_->click("document.getElementById('step-on')");
    EXPECT_EQ(evaluate("document.getElementById('step-score').textContent"),
              "Nothing to guess: this step changed no value.");
}
