// A headless Chromium driven over its DevTools pipe, for the tests of explain's page: it opens a
// page with the network cut off, records every request the page makes, runs script in it,
// clicks and presses keys as a person does, and saves what it shows.
#pragma once

#include "harness.h"

#include <string>
#include <vector>

namespace browser {

// The path of Chromium on the PATH, or empty where it is not installed.
std::string installed();

class Browser {
  public:
    explicit Browser(std::string const& chromium); // throws std::runtime_error if it cannot start
    Browser(Browser const&) = delete;
    Browser& operator=(Browser const&) = delete;
    ~Browser();

    // Opens `url` in a new tab, of `width` CSS pixels, and waits until it has loaded.
    void open(std::string const& url, int width);
    // The URLs that the open page requested, itself included.
    std::vector<std::string> const& requests() const
    {
        return requests_;
    }
    // The value of a script expression in the page, as a string; throws where the script does.
    std::string evaluate(std::string const& expression);
    // A left click at the middle of the element that `element` (a script expression) gives, once
    // it is scrolled into view.
    void click(std::string const& element);
    // Enter pressed on the element that `element` gives, once it has the focus.
    void pressEnter(std::string const& element);
    // Shows the page as printed, or as on a screen, `width` CSS pixels wide.
    void emulate(char const* media, int width);
    // The whole page as a PNG, and as a PDF on A4 paper.
    void screenshot(std::string const& path);
    void printToPdf(std::string const& path);

  private:
    void attach();        // to a new tab, with what it loads recorded
    void stop() noexcept; // ends the browser and removes its profile
    // Sends a command of the DevTools protocol and returns its response; throws on an error.
    std::string send(std::string const& method, std::string const& params);
    std::string nextMessage();

    harness::Fd commands_;
    harness::Fd responses_;
    int pid_ = -1;
    std::string profileDir_; // the browser's profile, made for it and removed after
    std::string buffer_;
    std::string session_;
    int lastId_ = 0;
    std::vector<std::string> requests_;
};

} // namespace browser
