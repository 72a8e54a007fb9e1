// explain's page of steps in a real browser: explain's text view with --steps says what each
// position should show; a reference or a pointer is an arrow to what it refers to, and Predict
// scores each guess. A screenshot of squarecall's page at its call by reference is kept in the
// build tree.
#include "pages.h"
#include "stepped_page.h"
#include "support.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using pages::Asked;
using pages::explained;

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
