// What explain's page of steps keeps in view as it is stepped, in a real browser: the line that
// runs next, a global that a local hides greyed, and a page too long to lay out at once shown
// in groups.
#include "heap_page.h"
#include "support.h"

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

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
