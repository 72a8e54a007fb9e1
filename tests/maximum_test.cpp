// The generic maximum on its own: the largest of three by the type's own greater-than, with the
// earliest of equal values returned, for each type that maxthree uses and a type of the test's.
#include "maximum.h"

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

// int compares as signed, and the largest wins in any place.
TEST(Maximum, Int)
{
    struct Case {
        int a, b, c, expected;
    };
    std::vector<Case> const cases = {
        {3, 2, 1, 3},
        {2, 3, 1, 3},
        {1, 2, 3, 3},
        {4, 4, 4, 4},
        {-3, -7, -5, -3},
        {-5, -7, -3, -3},
        {INT_MIN, INT_MAX, 0, INT_MAX},
        {INT_MIN, INT_MIN, -1, -1},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(maximum(c.a, c.b, c.c), c.expected) << c.a << ", " << c.b << ", " << c.c;
    }
}

// Negative zero equals zero, so the earlier keeps its sign. A NaN never replaces the running
// maximum and, in first place, is never replaced.
TEST(Maximum, Double)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();

    EXPECT_TRUE(std::signbit(maximum(-0.0, 0.0, 0.0)));
    EXPECT_FALSE(std::signbit(maximum(0.0, -0.0, -0.0)));
    EXPECT_TRUE(std::signbit(maximum(-1.0, -0.0, 0.0)));

    EXPECT_TRUE(std::isnan(maximum(nan, 1.0, 2.0)));
    EXPECT_EQ(maximum(1.0, nan, 2.0), 2.0);
    EXPECT_EQ(maximum(3.0, nan, 2.0), 3.0);
    EXPECT_EQ(maximum(1.0, 2.0, nan), 2.0);
    EXPECT_EQ(maximum(-1.0, -2.0, nan), -1.0);

    EXPECT_EQ(maximum(0.1, 0.3, 0.2), 0.3);
    EXPECT_EQ(maximum(-std::numeric_limits<double>::infinity(), -1e308, -1e300), -1e300);
}

// char compares as the platform's char. Where it is signed (x86-64), bytes 128 to 255 are the
// values -128 to -1, below 0 to 127; where it is unsigned (aarch64), they are above them. Among
// themselves the higher byte is the greater either way.
TEST(Maximum, Char)
{
    struct Case {
        char a, b, c;
        char whenSigned, whenUnsigned;
    };
    std::vector<Case> const cases = {
        {'Z', 'a', 'B', 'a', 'a'},
        {'1', '9', '5', '9', '9'},
        {'\xc3', '\xa9', 'a', 'a', '\xc3'},
        {'\x7f', '\x80', '\xff', '\x7f', '\xff'},
        {'\x80', '\xff', '\xc3', '\xff', '\xff'},
        {'\0', '\x80', '\x81', '\0', '\x81'},
    };
    bool const isSigned = std::numeric_limits<char>::is_signed;
    for (auto const& c : cases) {
        EXPECT_EQ(maximum(c.a, c.b, c.c), isSigned ? c.whenSigned : c.whenUnsigned)
            << "bytes " << +static_cast<unsigned char>(c.a) << ", "
            << +static_cast<unsigned char>(c.b) << ", " << +static_cast<unsigned char>(c.c)
            << (isSigned ? " as signed char" : " as unsigned char");
    }
}

// A type with nothing but copying and greater-than, whose equal values can be told apart: the
// earliest of those that share the largest key is the one returned.
struct Tagged {
    int key;
    char tag;
    bool operator>(Tagged const& other) const
    {
        return key > other.key;
    }
};

TEST(Maximum, EarliestOfEqualValuesWins)
{
    EXPECT_EQ(maximum(Tagged{1, 'a'}, Tagged{1, 'b'}, Tagged{1, 'c'}).tag, 'a');
    EXPECT_EQ(maximum(Tagged{1, 'a'}, Tagged{2, 'b'}, Tagged{2, 'c'}).tag, 'b');
    EXPECT_EQ(maximum(Tagged{2, 'a'}, Tagged{1, 'b'}, Tagged{2, 'c'}).tag, 'a');
    EXPECT_EQ(maximum(Tagged{1, 'a'}, Tagged{1, 'b'}, Tagged{2, 'c'}).tag, 'c');
}

} // namespace
