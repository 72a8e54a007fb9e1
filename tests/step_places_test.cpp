// Steps of a run whose output differs from the first run's, placed in the first run's output line
// for line: the lines both begin and end with stand as they are, the lines between them in order
// where both have as many, and a step among lines of one run alone where those lines begin.
#include "step_places.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

TEST(StepPlaces, StandAtTheirLineOfTheFirstOutput)
{
    struct Case {
        char const* what;
        std::string first;
        std::string second;
        std::vector<std::size_t> at; // bytes of the second output
        std::vector<std::size_t> placed;
        bool apart;
    };
    std::vector<Case> const cases = {
        {"a number of another width, then the same lines",
         "start\n7\nend\n",
         "start\n12345\nend\n",
         {0, 6, 7, 12, 18},
         {0, 6, 7, 8, 14},
         false},
        {"the middle of a line that differs stays within it",
         "sum 6\n",
         "sum 123456\n",
         {4, 5, 8},
         {4, 5, 5},
         false},
        {"lines that only the second run wrote",
         "start\nend\n",
         "start\nx\ny\nend\n",
         {6, 8, 10, 13},
         {6, 6, 6, 9},
         true},
        {"lines that only the first run wrote", "a\nb\nc\nd\n", "a\nd\n", {2, 4}, {6, 8}, false},
        {"a byte still buffered past the end stays as far past it",
         "one\n",
         "two\n",
         {4, 7},
         {4, 7},
         false},
        {"no line end at all", "abc", "abcdef", {2, 6}, {2, 3}, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        LinePlaces const placed = placedLineForLine(c.first, c.second, c.at);
        EXPECT_EQ(placed.at, c.placed);
        EXPECT_EQ(placed.apart, c.apart);
    }
}
