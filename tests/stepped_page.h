// The base of a suite of tests of explain's pages of steps: one headless Chromium for the whole
// suite, where it is installed and gdb can step a run here; each test skips where either is
// missing, unless MECHANISMS_REQUIRE_BROWSER says that the browser must be there.
#pragma once

#include "browser.h"
#include "support.h"

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

class SteppedPage : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        std::string const chromium = browser::installed();
        if (!chromium.empty() && support::steppable()) {
            browser_ = std::make_unique<browser::Browser>(chromium);
        }
    }
    static void TearDownTestSuite()
    {
        browser_.reset();
    }

    void SetUp() override
    {
        if (!support::steppable()) {
            GTEST_SKIP() << "no native gdb here: explain's steps are tested without a page";
        }
        if (!browser_) {
            if (std::getenv("MECHANISMS_REQUIRE_BROWSER") != nullptr) {
                FAIL() << "chromium is not on the PATH, and these tests must run here";
            }
            GTEST_SKIP() << "chromium is not on the PATH (Debian package chromium)";
        }
    }

    static std::string evaluate(std::string const& expression)
    {
        return browser_->evaluate(expression);
    }

    inline static std::unique_ptr<browser::Browser> browser_; // the suite's one browser
};
