// The fixture of the tests of explain's page of a run, one test for each page asked for: one
// headless Chromium for the suite, where it is installed, and each page written into the build
// tree and opened in it.
#pragma once

#include "browser.h"
#include "pages.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

namespace pages {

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

} // namespace pages
