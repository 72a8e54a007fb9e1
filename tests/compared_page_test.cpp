// A compare's page of steps in a real browser: the two runs' steps side by side, as the text view
// aligns them.
#include "heap_page.h"
#include "support.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// A compare's steps side by side, as its text view aligns them: at a step that both runs take,
// both sides show it; at a step of one alone, only that side moves, and the other stays at its
// step and says that it has no such step. Each side lists what the step does in its run: by
// value against by reference to const, the copy is the first run's alone (-), the reference the
// second's (+).
TEST_F(HeapPage, StepTwoRunsSideBySide)
{
    std::string const value = std::string(DATA_DIR) + "/byvalue.cpp";
    std::string const reference = std::string(DATA_DIR) + "/byconstref.cpp";
    harness::Options options;
    options.args = {"--compare", "--steps", value, reference};
    std::string const text = harness::run(EXPLAIN_PATH, "", options).out;
    // The text view's steps: "S > place: text", each followed by its changes, "S     said".
    struct Shown {
        char sign;
        std::string text;
        std::vector<std::string> changes; // each after its sign
    };
    std::vector<Shown> shown;
    bool inSteps = false;
    for (std::size_t from = 0; from < text.size();) {
        std::size_t const end = std::min(text.find('\n', from), text.size());
        std::string const line = text.substr(from, end - from);
        from = end + 1;
        if (line.rfind("  steps > ", 0) == 0) {
            inSteps = true;
        } else if (inSteps && line.size() > 2 && line.compare(1, 3, " > ") == 0) {
            shown.push_back({line[0], line.substr(line.find(": ") + 2), {}});
        } else if (inSteps && !shown.empty() && line.compare(1, 5, "     ") == 0) {
            shown.back().changes.push_back(line.substr(0, 1) + " " + line.substr(6));
        }
    }
    ASSERT_GT(shown.size(), 3U) << text;
    open("compare", 0, {"--compare", value, reference});
    ASSERT_EQ(stepCount() + 1, shown.size());
    // Each side: the step it is at, whether it stays, its source text, whether it says it has no
    // such step, and what it lists.
    auto const side = [](std::size_t k) {
        return evaluate("(() => { const s = document.getElementById('side-" + std::to_string(k) +
                        "'); return [s.dataset.step, s.classList.contains('still') ? 'stays' :"
                        " 'moves', (s.querySelector('.step-line code') || {}).textContent,"
                        " s.querySelector('.no-step').textContent ? 'no such step' : 'its step']"
                        ".join(' | ') + '\\n' + Array.from(s.querySelectorAll('.did li'),"
                        " li => li.dataset.sign + ' ' + li.textContent.slice(1)).join('\\n');"
                        " })()");
    };
    std::array<std::string, 2> before;
    bool copied = false;
    bool referred = false;
    for (std::size_t p = 0; p < shown.size(); ++p) {
        SCOPED_TRACE(std::string(1, shown[p].sign) + " " + shown[p].text);
        moveTo(p);
        for (std::size_t k = 0; k < 2; ++k) {
            std::string const now = side(k);
            char const own = k == 0 ? '-' : '+';
            if (shown[p].sign == ' ' || shown[p].sign == own) {
                std::string did;
                for (std::string const& change : shown[p].changes) {
                    if (change[0] == ' ' || change[0] == own) {
                        did += (did.empty() ? "" : "\n") + change;
                        copied = copied || (own == '-' && change[0] == own &&
                                            change.find("a copy") != std::string::npos);
                        referred = referred || (own == '+' && change[0] == own &&
                                                change.find("refers to") != std::string::npos);
                    }
                }
                std::string expected = now.substr(0, now.find(" | "));
                expected += " | moves | " + shown[p].text + " | its step\n";
                expected += did;
                EXPECT_EQ(now, expected) << k;
            } else {
                // The step it stays at, still drawn, and that it has no such step.
                std::string const stays = before.at(k).substr(0, before.at(k).find('\n'));
                std::string const at = stays.substr(0, stays.find(" | "));
                std::string const code = stays.substr(stays.find(" | ", at.size() + 3) + 3);
                EXPECT_EQ(now, at + " | stays | " + code.substr(0, code.find(" | ")) +
                                   " | no such step\n")
                    << k;
            }
            before.at(k) = now;
        }
    }
    EXPECT_TRUE(copied) << text;
    EXPECT_TRUE(referred) << text;
}
