// squarecall's two functions on their own: squareByValue squares its copy and returns it, leaving
// the caller's variable as it was; squareByReference squares the caller's variable in place.
#include <vector>

#include <gtest/gtest.h>

int squareByValue(int number);
void squareByReference(int& numberRef);

namespace {

struct Case {
    int argument;
    int square;
};

// A negative argument gives a positive square; 46340 is the largest whose square fits an int.
std::vector<Case> const cases = {{-3, 9}, {0, 0}, {1, 1}, {2, 4}, {46340, 2147395600}};

TEST(Squaring, ByValueReturnsTheSquareAndLeavesTheArgument)
{
    for (auto const& c : cases) {
        int x = c.argument;
        EXPECT_EQ(squareByValue(x), c.square) << "squareByValue(" << c.argument << ")";
        EXPECT_EQ(x, c.argument) << "the caller's variable after squareByValue(" << c.argument
                                 << ")";
    }
}

TEST(Squaring, ByReferenceSquaresTheCallersVariable)
{
    for (auto const& c : cases) {
        int z = c.argument;
        squareByReference(z);
        EXPECT_EQ(z, c.square) << "squareByReference on " << c.argument;
    }
}

} // namespace
