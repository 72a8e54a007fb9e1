// Each heap block of a run's steps tied to the mark of the allocation that made it, from the
// allocations and releases counted before each step and each mark: only where one mark of
// allocations of the block's size falls between the last step that did not reach it and the
// first that did, and never where a release there could have let another block take its place.
#include "block_marks.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// A mark of "Ke:s" or "Ke:sxn": of kind K ('+' allocations, '-' a release, 'w' a write) after
// e allocations and releases, of blocks of s bytes each (n of them).
Mark mark(std::string const& said)
{
    Happening::Kind const kind = said[0] == '+'   ? Happening::Kind::Allocation
                                 : said[0] == '-' ? Happening::Kind::Release
                                                  : Happening::Kind::Write;
    Mark made{0, kind, "", {}, 0, nullptr};
    std::size_t const colon = said.find(':');
    std::size_t const times = said.find('x');
    made.eventsBefore = std::stoul(said.substr(1, colon - 1));
    made.size = std::stoul(said.substr(colon + 1, times - colon - 1));
    made.count = times == std::string::npos ? 1 : std::stoul(said.substr(times + 1));
    return made;
}

// A step after `eventsBefore` allocations and releases, reaching blocks "address:bytes", each
// live unless it ends in "!".
Step step(std::size_t eventsBefore, std::vector<std::string> const& blocks)
{
    Step made;
    made.eventsBefore = eventsBefore;
    for (std::string const& block : blocks) {
        StepBlock one;
        one.address = block.substr(0, block.find(':'));
        one.bytes = std::stoul(block.substr(block.find(':') + 1));
        one.live = block.back() != '!';
        made.heap.push_back(one);
    }
    return made;
}

// Each block of the last step: "mark N", "before the steps" or "none".
std::string tiedAtLast(std::vector<Mark> const& marks, std::vector<Step> steps)
{
    markBlocks(marks, steps);
    std::string said;
    for (StepBlock const& block : steps.back().heap) {
        said += said.empty() ? "" : ", ";
        said += block.mark          ? "mark " + std::to_string(*block.mark)
                : block.beforeSteps ? "before the steps"
                                    : "none";
    }
    return said;
}

struct Case {
    char const* what;
    std::vector<Mark> marks;
    std::vector<Step> steps;
    char const* tied;
};

TEST(BlockMarks, TiesABlockToItsAllocationWhereOneMarkShowsIt)
{
    std::vector<Case> const cases = {
        {"three nodes, one a step, each its own mark",
         {mark("+0:16"), mark("+1:16"), mark("+2:16")},
         {step(0, {}), step(1, {"a0:16"}), step(2, {"a0:16", "b0:16"}),
          step(3, {"a0:16", "b0:16", "c0:16"})},
         "mark 0, mark 1, mark 2"},
        {"a block reached from the first step on, made before any",
         {mark("+1:16")},
         {step(1, {"a0:16"}), step(1, {"a0:16"})},
         "before the steps"},
        {"a release of another block between two steps keeps a block's mark",
         {mark("+0:16"), mark("+1:16"), mark("-2:16")},
         {step(0, {}), step(1, {"a0:16"}), step(2, {"a0:16", "b0:16"}), step(3, {"b0:16"})},
         "mark 1"},
        {"one mark of two blocks alike, made at once: that mark",
         {mark("+0:8x2")},
         {step(0, {}), step(2, {"a0:8", "b0:8"})},
         "mark 0, mark 0"},
        {"two marks of blocks of its size between the steps: none",
         {mark("+0:16"), mark("w1:3"), mark("+1:16")},
         {step(0, {}), step(2, {"a0:16"})},
         "none"},
        {"no allocation of its size between the steps, as of an object within a larger block",
         {mark("+0:24")},
         {step(0, {}), step(1, {"a0:4"})},
         "none"},
        {"a release and an allocation of its size where it stays: it may be a new one",
         {mark("+0:16"), mark("-1:16"), mark("+2:16")},
         {step(0, {}), step(1, {"a0:16"}), step(3, {"a0:16"})},
         "none"},
        {"what it may be stays unknown at the steps after",
         {mark("+0:16"), mark("-1:16"), mark("+2:16")},
         {step(0, {}), step(1, {"a0:16"}), step(3, {"a0:16"}), step(3, {"a0:16"})},
         "none"},
        {"an allocation of another size there does not hide it",
         {mark("+0:16"), mark("-1:16"), mark("+2:32")},
         {step(0, {}), step(1, {"a0:16", "b0:16"}), step(3, {"a0:16", "c0:32"})},
         "mark 0, mark 2"},
        {"a block released is tied to nothing",
         {mark("+0:16"), mark("-1:16")},
         {step(0, {}), step(1, {"a0:16"}), step(2, {"a0:16!"})},
         "none"},
    };
    for (Case const& one : cases) {
        SCOPED_TRACE(one.what);
        EXPECT_EQ(tiedAtLast(one.marks, one.steps), one.tied);
    }
}

// A fold of a loop's marks between two steps hides which of its allocations made a block; one
// that ended before them, nothing.
TEST(BlockMarks, TiesNoBlockWithinAFold)
{
    auto fold = std::make_shared<Fold>();
    fold->kinds.at(static_cast<std::size_t>(Happening::Kind::Allocation)) = 5;
    Mark folded = mark("+0:16");
    folded.fold = fold;
    EXPECT_EQ(tiedAtLast({folded}, {step(0, {}), step(5, {"a0:16"})}), "none");
    // A fold that began before the step that did not reach the block, and went on past it.
    EXPECT_EQ(tiedAtLast({folded}, {step(0, {}), step(3, {}), step(5, {"a0:16"})}), "none");
    EXPECT_EQ(tiedAtLast({folded, mark("+5:16")}, {step(5, {}), step(6, {"a0:16"})}), "mark 1");
}

} // namespace
