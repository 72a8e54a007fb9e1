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

Mark mark(Happening::Kind kind, std::size_t eventsBefore, std::size_t size, std::size_t count = 1)
{
    Mark made{0, kind, "", {}, 0, nullptr};
    made.eventsBefore = eventsBefore;
    made.size = size;
    made.count = count;
    return made;
}

Mark allocation(std::size_t eventsBefore, std::size_t size, std::size_t count = 1)
{
    return mark(Happening::Kind::Allocation, eventsBefore, size, count);
}

Mark release(std::size_t eventsBefore, std::size_t size)
{
    return mark(Happening::Kind::Release, eventsBefore, size);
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
    Case const cases[] = {
        {"three nodes, one a step, each its own mark",
         {allocation(0, 16), allocation(1, 16), allocation(2, 16)},
         {step(0, {}), step(1, {"a0:16"}), step(2, {"a0:16", "b0:16"}),
          step(3, {"a0:16", "b0:16", "c0:16"})},
         "mark 0, mark 1, mark 2"},
        {"a block reached from the first step on, made before any",
         {allocation(1, 16)},
         {step(1, {"a0:16"}), step(1, {"a0:16"})},
         "before the steps"},
        {"a release of another block between two steps keeps a block's mark",
         {allocation(0, 16), allocation(1, 16), release(2, 16)},
         {step(0, {}), step(1, {"a0:16"}), step(2, {"a0:16", "b0:16"}), step(3, {"b0:16"})},
         "mark 1"},
        {"one mark of two blocks alike, made at once: that mark",
         {allocation(0, 8, 2)},
         {step(0, {}), step(2, {"a0:8", "b0:8"})},
         "mark 0, mark 0"},
        {"two marks of blocks of its size between the steps: none",
         {allocation(0, 16), mark(Happening::Kind::Write, 1, 3), allocation(1, 16)},
         {step(0, {}), step(2, {"a0:16"})},
         "none"},
        {"no allocation of its size between the steps, as of an object within a larger block",
         {allocation(0, 24)},
         {step(0, {}), step(1, {"a0:4"})},
         "none"},
        {"a release and an allocation of its size where it stays: it may be a new one",
         {allocation(0, 16), release(1, 16), allocation(2, 16)},
         {step(0, {}), step(1, {"a0:16"}), step(3, {"a0:16"})},
         "none"},
        {"what it may be stays unknown at the steps after",
         {allocation(0, 16), release(1, 16), allocation(2, 16)},
         {step(0, {}), step(1, {"a0:16"}), step(3, {"a0:16"}), step(3, {"a0:16"})},
         "none"},
        {"an allocation of another size there does not hide it",
         {allocation(0, 16), release(1, 16), allocation(2, 32)},
         {step(0, {}), step(1, {"a0:16", "b0:16"}), step(3, {"a0:16", "c0:32"})},
         "mark 0, mark 2"},
        {"a block released is tied to nothing",
         {allocation(0, 16), release(1, 16)},
         {step(0, {}), step(1, {"a0:16"}), step(2, {"a0:16!"})},
         "none"},
    };
    for (Case const& one : cases) {
        SCOPED_TRACE(one.what);
        EXPECT_EQ(tiedAtLast(one.marks, one.steps), one.tied);
    }
}

// A fold of a loop's marks between two steps hides which of its allocations made a block.
TEST(BlockMarks, TiesNoBlockWithinAFold)
{
    auto fold = std::make_shared<Fold>();
    fold->kinds.at(static_cast<std::size_t>(Happening::Kind::Allocation)) = 5;
    Mark folded = allocation(0, 16);
    folded.fold = fold;
    EXPECT_EQ(tiedAtLast({folded}, {step(0, {}), step(5, {"a0:16"})}), "none");
}

} // namespace
