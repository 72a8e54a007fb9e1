// A loop's marks folded on explain's page of a run, in a real browser: the fold opens on a click
// and its writes are scored, on a page of 100,000 rows as on one of 20.
#include "browser.h"
#include "pages.h"
#include "support.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using pages::Asked;
using pages::explained;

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
