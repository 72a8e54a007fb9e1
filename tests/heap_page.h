// The base of the tests of explain's page of steps with the heap beside the frames: each page made
// once for the suite from a program or a file of tests/data, opened at a step, its slider moved,
// and the arrows drawn, each where it begins and ends in a learner's words.
#pragma once

#include "stepped_page.h"
#include "support.h"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Where each arrow of the frames begins and ends, in a learner's words: a variable by its frame
// and name ("main head"), a block by its title and its first value ("Node 1"), a member by its
// block and name ("Node 1 .next"); and what goes wrong, if anything, with where it ends.
constexpr char const* arrowsScript = R"js((() => {
  const name = (node) => {
    const block = node.closest('.block');
    if (!block) {
      return node.closest('.frame').querySelector('h3').textContent + ' ' + node.dataset.name;
    }
    const title = block.querySelector('h3').textContent;
    const first = block.querySelector('.part .value');
    const whole = title + (first ? ' ' + first.textContent : '');
    return node === block ? whole : whole + ' .' + node.dataset.name;
  };
  const box = document.getElementById('frames').getBoundingClientRect();
  return Array.from(document.querySelectorAll('#frames .arrow, #frames .owner')).map(a => {
    const from = document.getElementById(a.dataset.from);
    const to = document.getElementById(a.dataset.to);
    const end = a.getPointAtLength(a.getTotalLength());
    const x = end.x + box.left, y = end.y + box.top, r = to.getBoundingClientRect();
    const inside = x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
    // Where the arrow ends must hold the address that its row points to.
    const address = parseInt(from.dataset.target, 16);
    const block = to.closest('.block');
    let holds = true;
    if (block && to === block) {
      const begin = parseInt(block.dataset.address, 16);
      holds = begin <= address && address < begin + Number(block.dataset.bytes);
    } else if (to.dataset.address) {
      holds = parseInt(to.dataset.address, 16) === address;
    }
    return (a.classList.contains('owner') ? 'owns ' : '') + name(from) + ' -> ' + name(to) +
           (a.classList.contains('dangling') ? ' (dangling)' : '') +
           (inside ? '' : ' (ends outside)') + (holds ? '' : ' (not where it points)');
  }).sort().join('\n');
})())js";

// Pages of files that explain builds: not where the tests run under an emulator, whose files
// are built for another machine.
class HeapPage : public SteppedPage {
  protected:
    static void SetUpTestSuite()
    {
        if (!harness::emulated()) {
            SteppedPage::SetUpTestSuite();
        }
    }

    void SetUp() override
    {
        if (harness::emulated()) {
            GTEST_SKIP() << "a file is built for the machine that explain runs on, not this one";
        }
        SteppedPage::SetUp();
    }

    // The page of steps of explain's run of `what` (a program, or a file of tests/data), or of
    // `given` where it gives what to run, made once for the suite; opened at the `s`th step,
    // from 0.
    static void open(std::string const& what, std::size_t s,
                     std::vector<std::string> const& given = {})
    {
        auto found = pages_.find(what);
        if (found == pages_.end()) {
            harness::Options options;
            options.args = {"--html", "--steps"};
            options.args.insert(options.args.end(), given.begin(), given.end());
            bool const file = what.find(".cpp") != std::string::npos;
            if (given.empty()) {
                options.args.push_back(file ? std::string(DATA_DIR) + "/" + what : what);
            }
            auto const outcome = harness::run(EXPLAIN_PATH, "", options);
            EXPECT_EQ(outcome.exitCode, 0) << what << ": " << outcome.err;
            std::filesystem::create_directories(PAGES_DIR);
            std::string const path = std::string(PAGES_DIR) + "/" + what + ".heap.html";
            std::ofstream(path, std::ios::binary) << outcome.out;
            found = pages_.emplace(what, "file://" + path).first;
        }
        browser_->open(found->second + "#step-" + std::to_string(s + 1), 1400);
    }

    // The slider moved to the `s`th step, as a learner drags it.
    static void moveTo(std::size_t s)
    {
        evaluate("(() => { const slider = document.getElementById('step'); slider.value = '" +
                 std::to_string(s) + "'; slider.dispatchEvent(new Event('input')); })()");
    }

    // How many steps the open page has, and the place of the first whose source line begins
    // with `text`.
    static std::size_t stepCount()
    {
        return std::stoul(evaluate("document.getElementById('step').max"));
    }
    static std::size_t stepAt(std::string const& text)
    {
        std::string quoted;
        for (char const c : text) {
            quoted += c == '\'' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        }
        std::string const found = evaluate(
            "String(JSON.parse(document.getElementById('steps').textContent).findIndex(s =>"
            " s.text.trim().startsWith('" +
            quoted + "')))");
        EXPECT_NE(found, "-1") << text;
        return static_cast<std::size_t>(std::stol(found));
    }

    static std::string arrows()
    {
        return evaluate(arrowsScript);
    }

    // Every arrow at every step of the open page ends inside the box of what it points to.
    static void everyArrowEndsWhereItPoints()
    {
        for (std::size_t s = 0; s < stepCount(); ++s) {
            moveTo(s);
            std::string const drawn = arrows();
            EXPECT_EQ(drawn.find("(ends outside)"), std::string::npos) << s << "\n" << drawn;
            EXPECT_EQ(drawn.find("(not where it points)"), std::string::npos) << s << "\n" << drawn;
        }
    }

    inline static std::map<std::string, std::string> pages_;
};
