// explain's page of steps in a real browser, the heap beside the frames: a linked list as a chain
// of boxes, a unique_ptr's block, a vector's buffer through its reallocations and what dangles
// after them, each arrow ending in the box of what it points to at every step; and Predict,
// which hides only what a step changes and scores the guesses over the steps.
#include "browser.h"
#include "stepped_page.h"
#include "support.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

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

    static std::map<std::string, std::string> pages_;
};

std::map<std::string, std::string> HeapPage::pages_;

} // namespace

// Three nodes, each pointing to the next: three boxes, the variables' arrows and the members'
// arrows a chain from the head; once the last is deleted, its box is gone and what points to it
// dangles, until it points elsewhere.
TEST_F(HeapPage, DrawALinkedListAsAChainOfBoxes)
{
    open("list.cpp", 0);
    everyArrowEndsWhereItPoints();
    moveTo(stepAt("delete third;"));
    EXPECT_EQ(arrows(), "Node 1 .next -> Node 2\n"
                        "Node 2 .next -> Node 3\n"
                        "main head -> Node 1\n"
                        "main second -> Node 2\n"
                        "main third -> Node 3");
    moveTo(stepAt("second->next = nullptr;"));
    EXPECT_EQ(arrows(), "Node 1 .next -> Node 2\n"
                        "Node 2 .next -> Node, released (dangling)\n"
                        "main head -> Node 1\n"
                        "main second -> Node 2\n"
                        "main third -> Node, released (dangling)");
    EXPECT_EQ(evaluate("document.querySelectorAll('#frames .block.gone').length"), "1");
    moveTo(stepAt("delete second;"));
    EXPECT_EQ(arrows(), "Node 1 .next -> Node 2\n"
                        "main head -> Node 1\n"
                        "main second -> Node 2\n"
                        "main third -> Node, released (dangling)");
    browser_->screenshot(std::string(PAGES_DIR) + "/list.heap.png");
}

// Each node's box says where it was allocated, and a click on it shows the mark of that
// allocation in the output, chosen and in view: the mark of the line with the node's own new.
// A block that no one allocation made, as make_shared's object within the block it shares with
// its count, says that no mark is found for it.
TEST_F(HeapPage, ClickAHeapBlockToShowTheMarkOfItsAllocation)
{
    open("list.cpp", 0);
    moveTo(stepAt("delete third;"));
    // The mark chosen, by its kind, the source line it names and whether it is in the window;
    // and the words of the link clicked, against that mark's line and byte.
    auto const chosen = [](std::string const& link) {
        return evaluate(
            "(() => { const marks = document.querySelectorAll('.transcript .mark.chosen');"
            " if (marks.length !== 1) return marks.length + ' marks chosen';"
            " const mark = marks[0], r = mark.getBoundingClientRect();"
            " const line = document.querySelector('.line[data-src=\"' + mark.dataset.src +"
            "  '\"]');"
            " const said = 'allocated at list.cpp:' + mark.dataset.src.split(':')[1] +"
            "  ', byte ' + mark.dataset.at, link = " +
            link +
            ";"
            " return mark.dataset.kind + ': ' + line.querySelector('code').textContent.trim() +"
            "  (r.top >= 0 && r.bottom <= window.innerHeight ? '' : ' (out of view)') +"
            "  (link.textContent === said ? '' : ' (the link says ' + link.textContent + ')');"
            " })()");
    };
    for (std::string const made :
         {"Node* third = new Node{3, nullptr};", "Node* second = new Node{2, third};",
          "Node* head = new Node{1, second};"}) {
        SCOPED_TRACE(made);
        std::string const link =
            "Array.from(document.querySelectorAll('#frames .block:not(.gone)')).find(b =>"
            " b.querySelector('.part .value').textContent === '" +
            made.substr(made.find('{') + 1, 1) + "').querySelector('.made')";
        evaluate("window.scrollTo(0, 0)");
        browser_->click(link);
        EXPECT_EQ(chosen(link), "allocation: " + made);
    }
    browser_->screenshot(std::string(PAGES_DIR) + "/list.linked.png");

    open("owners.cpp", 0);
    moveTo(stepAt("std::cout"));
    EXPECT_EQ(evaluate("Array.from(document.querySelectorAll('#frames .block .made'))"
                       ".map(m => m.tagName + ' ' + m.textContent).join('; ')"),
              "P no mark of its allocation is found");
}

// A unique_ptr owns its block, whose value the page reads at each step; reset, it owns none, and
// the block is no longer drawn. Two shared_ptrs own one block.
TEST_F(HeapPage, DrawWhatASmartPointerOwns)
{
    open("owners.cpp", 0);
    everyArrowEndsWhereItPoints();
    moveTo(stepAt("q->id = 7;"));
    EXPECT_EQ(arrows(), "owns main q -> Widget 0");
    moveTo(stepAt("std::shared_ptr<Widget> s"));
    EXPECT_EQ(arrows(), "owns main q -> Widget 7");
    moveTo(stepAt("std::cout"));
    EXPECT_EQ(arrows(), "owns main s -> Widget 4\nowns main t -> Widget 4");
    EXPECT_EQ(evaluate("document.querySelectorAll('#frames .block').length"), "1");
}

// A vector's buffer with its size and capacity, the slots past its size empty; each push_back
// that moves the elements leaves a new buffer, and the reference and the pointer to the old one
// dangling, drawn to the released block and not to the new one at the same address.
TEST_F(HeapPage, DrawAVectorsBufferThroughItsReallocations)
{
    open("grows.cpp", 0);
    everyArrowEndsWhereItPoints();
    moveTo(stepAt("v.push_back(20);"));
    EXPECT_EQ(arrows(), "main first -> int[1], size 1, capacity 1 10\n"
                        "main p -> int[1], size 1, capacity 1 10\n"
                        "owns main v -> int[1], size 1, capacity 1 10");
    moveTo(stepAt("v.push_back(30);"));
    EXPECT_EQ(arrows(), "main first -> int[1], released (dangling)\n"
                        "main p -> int[1], released (dangling)\n"
                        "owns main v -> int[2], size 2, capacity 2 10");
    moveTo(stepAt("std::cout"));
    EXPECT_EQ(arrows(), "main first -> int, released (dangling)\n"
                        "main p -> int, released (dangling)\n"
                        "owns main v -> int[4], size 3, capacity 4 10");
    EXPECT_EQ(evaluate("Array.from(document.querySelectorAll('#frames .block:not(.gone) .part'))"
                       ".map(p => p.textContent + (p.classList.contains('empty') ? ' empty' : ''))"
                       ".join(', ')"),
              "[0]10, [1]20, [2]30, [3] empty");
    // After the push_back that reallocated: the buffer it released, beside the new one and the
    // first buffer, to which the reference and the pointer still refer.
    EXPECT_EQ(evaluate("Array.from(document.querySelectorAll('#frames .block h3'))"
                       ".map(h => h.textContent).join('; ')"),
              "int[4], size 3, capacity 4; int[2], released; int, released");
}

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

// With Predict each step on, at every step of scopetour, the values hidden to be guessed are
// those of the variables that the step before changed or made, as the text view says, each by
// its own name: none of the global x's, which no step but useGlobal's changes, nor of a variable
// that an inner one of its name comes to hide.
TEST_F(HeapPage, PredictHidesOnlyWhatEachStepChanges)
{
    harness::Options options;
    options.args = {"--steps", "scopetour"};
    std::vector<support::StepShown> const steps =
        support::stepsIn(harness::run(EXPLAIN_PATH, "", options).out);
    open("scopetour", 0);
    ASSERT_EQ(stepCount(), steps.size());
    browser_->click("document.getElementById('step-predict')");
    std::size_t asked = 0;
    for (std::size_t s = 1; s < steps.size(); ++s) {
        SCOPED_TRACE(steps[s].line);
        evaluate("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowRight',"
                 " bubbles: true}))");
        ASSERT_EQ(evaluate("document.getElementById('step').value"), std::to_string(s));
        std::string said;
        for (std::string const& change : steps[s - 1].changes) {
            said += change + "\n";
        }
        // Each guess as "frame name", and what the step before said of it.
        std::string const guesses =
            evaluate("Array.from(document.querySelectorAll('#frames .guess')).map(g => {"
                     " const row = document.getElementById(g.dataset.row);"
                     " return row.closest('.frame').querySelector('h3').textContent + ' ' +"
                     " row.dataset.name; }).join('\\n')");
        std::size_t from = 0;
        while (from < guesses.size()) {
            std::size_t const end = std::min(guesses.find('\n', from), guesses.size());
            std::string const guess = guesses.substr(from, end - from);
            std::string const name = guess.substr(guess.find(' ') + 1);
            ++asked;
            if (guess.rfind("globals ", 0) == 0) {
                EXPECT_NE(said.find("the global " + name), std::string::npos) << guess << "\n"
                                                                              << said;
            } else {
                EXPECT_NE(said.find(name), std::string::npos) << guess << "\n" << said;
            }
            from = end + 1;
        }
        // A step that said a value changed hides it.
        if (said.find(" -> ") != std::string::npos || said.find(", made") != std::string::npos) {
            EXPECT_NE(guesses, "") << said;
        }
    }
    EXPECT_GT(asked, 0U);
}

// A guess of a container by its elements is right, with or without its braces and blanks, and
// "?" for a value that nothing has set; the score of each step is added to that of the steps
// revealed before it.
TEST_F(HeapPage, PredictScoresElementsAndIndeterminateValuesOverTheSteps)
{
    open("vector.cpp", 0);
    browser_->click("document.getElementById('step-predict')");
    std::size_t const grown = stepAt("v.push_back(i);");
    moveTo(grown);
    browser_->click("document.getElementById('step-on')");
    std::string const guesses = "Array.from(document.querySelectorAll('#frames .guess'))";
    // v, now holding 0, and the element of its new buffer.
    EXPECT_EQ(evaluate(guesses + ".map(g => document.getElementById(g.dataset.row).dataset.name)"
                                 ".sort().join(' ')"),
              "[0] v");
    evaluate(guesses + ".forEach(g => { g.value = g.dataset.elements === undefined ? ' 0' :"
                       " '{ 0 }'; })");
    browser_->click("document.getElementById('step-reveal')");
    EXPECT_EQ(evaluate("document.getElementById('step-score').textContent"), "2 of 2 right");
    // The loop's i, 0 -> 1: guessed wrong.
    browser_->click("document.getElementById('step-on')");
    EXPECT_EQ(evaluate(guesses + ".length"), "1");
    evaluate(guesses + "[0].value = '0'");
    browser_->click("document.getElementById('step-reveal')");
    EXPECT_EQ(evaluate("document.getElementById('step-score').textContent"), "0 of 1 right");
    EXPECT_EQ(evaluate("document.getElementById('step-total').textContent"),
              "in all, 2 of 3 right over 2 steps");

    // total set to 0, and the array made with no value.
    open("unset.cpp", 0);
    browser_->click("document.getElementById('step-predict')");
    moveTo(stepAt("total = 0;"));
    browser_->click("document.getElementById('step-on')");
    std::string const answers = evaluate(guesses + ".map(g => g.dataset.answer).join(' ')");
    ASSERT_NE(answers.find("indeterminate"), std::string::npos) << answers;
    evaluate(guesses + ".forEach(g => { g.value = g.dataset.answer === 'indeterminate' ? ' ? ' :"
                       " g.dataset.answer; })");
    browser_->click("document.getElementById('step-reveal')");
    EXPECT_EQ(evaluate("Array.from(document.querySelectorAll('#frames .right, #frames .missed'))"
                       ".map(r => r.dataset.name + ' ' + r.className.split(' ').pop()).sort()"
                       ".join(', ')"),
              "pair right, total right");
}

// The line that runs next is in view at each step, in the source's own view and in the window,
// opened at #step-N or moved to; and a global that a local of its name hides is greyed.
TEST_F(HeapPage, KeepTheStepsLineInViewAndGreyAHiddenGlobal)
{
    std::string const inView =
        "(() => { const line = document.querySelector('.line.current').getBoundingClientRect();"
        " const view = document.querySelector('.source').getBoundingClientRect();"
        " return line.top >= Math.max(view.top, 0) && line.bottom <= Math.min(view.bottom,"
        " window.innerHeight) ? 'in view' : 'out of view at ' + line.top + '..' + line.bottom +"
        " ' of ' + view.top + '..' + view.bottom + ' in ' + window.innerHeight; })()";
    open("scopetour", 0);
    std::size_t const last = stepCount() - 1;
    open("scopetour", last);
    EXPECT_EQ(evaluate(inView), "in view");
    for (std::size_t s = 0; s <= last; ++s) {
        moveTo(s);
        EXPECT_EQ(evaluate(inView), "in view") << s;
    }
    // Within main, after its own x is made, the global x is hidden, and greyed as such.
    moveTo(stepAt("std::cout << \"local x in main's outer scope"));
    std::string const global = "document.querySelector('#frames .globals .variable')";
    EXPECT_EQ(evaluate(global + ".classList.contains('hidden')"), "true");
    EXPECT_NE(evaluate("getComputedStyle(" + global + ").color"),
              evaluate("getComputedStyle(document.querySelector('#frames .frame:not(.globals)"
                       " .variable')).color"));
    moveTo(0);
    EXPECT_EQ(evaluate(global + ".classList.contains('hidden')"), "false");
}

// A page too long to lay out at once has its rows and marks in groups, each in order and of a
// few hundred; stepped through, moving on and back, it shows at each step the output written
// before it, to the byte that gdb read, and the marks that came before it.
TEST_F(HeapPage, StepThroughALongPageAsAShortOne)
{
    std::string const loops = std::string(DATA_DIR) + "/loops.cpp";
    open("loops", 0, {"--steps-at-most", "30", loops, "--", "writes", "3000"});
    EXPECT_EQ(evaluate("(() => { const groups = document.querySelectorAll('.transcript > .chunk');"
                       " const rows = document.querySelectorAll('.transcript .row');"
                       " const ends = Array.from(rows, r => Number(r.dataset.end));"
                       " return groups.length > 1 &&"
                       " Array.from(groups).every(g => g.children.length <= 400) &&"
                       " Array.from(rows).every(r => r.parentElement.classList.contains('chunk'))"
                       " && ends.every((end, i) => i === 0 || ends[i - 1] <= end) &&"
                       " rows.length >= 3000; })()"),
              "true");
    // What is shown, against what `loops writes 3000` writes up to the step's byte, and the
    // marks before the step by their own count of the steps before them.
    std::string const shown =
        "(() => { const s = Number(document.getElementById('step').value);"
        " const at = JSON.parse(document.getElementById('steps').textContent)[s].at;"
        " const written = Array.from({length: 3000}, (_, i) => i + '\\n').join('').slice(0, at);"
        " const rows = Array.from(document.querySelectorAll('.transcript .row')).filter(r =>"
        "  r.checkVisibility()).map(r => r.textContent.slice(0, -1) +"
        "  (r.textContent.endsWith('$') ? '\\n' : '')).join('');"
        " const marks = Array.from(document.querySelectorAll('.chunk > .mark, .chunk > .fold'));"
        " const wrong = marks.filter(m => m.checkVisibility() !== Number(m.dataset.steps) <= s);"
        " return (rows === written ? 'the output so far' : 'rows ' + rows.length + ' of ' +"
        "  written.length) + ', ' + wrong.length + ' marks wrong'; })()";
    std::size_t const count = stepCount();
    ASSERT_GT(count, 4U);
    for (std::size_t s : {std::size_t{0}, count - 1, std::size_t{3}, count / 2, std::size_t{0}}) {
        SCOPED_TRACE(s);
        moveTo(s);
        EXPECT_EQ(evaluate(shown), "the output so far, 0 marks wrong");
    }
}
