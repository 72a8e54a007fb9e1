// explain's page of steps in a real browser, the heap beside the frames: a linked list as a chain
// of boxes, each box with the mark of its allocation, a smart pointer's block, and a vector's
// buffer through its reallocations and what dangles after them, each arrow ending in the box of
// what it points to at every step.
#include "heap_page.h"
#include "support.h"

#include <string>

#include <gtest/gtest.h>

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
