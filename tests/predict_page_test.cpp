// Predict on explain's page of steps in a real browser: it hides only what a step changes, and
// scores the guesses over the steps.
#include "heap_page.h"
#include "support.h"

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
