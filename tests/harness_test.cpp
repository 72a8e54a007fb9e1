// The harness's own rule for showing bytes, which every transcript comparison and explain rely
// on: each byte shows one way, and no two texts show alike.
#include "harness.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(Visible, ShowsEveryByteOneWay)
{
    struct Case {
        std::string bytes;
        char const* shown;
    };
    std::vector<Case> const cases = {
        {"plain text", "plain text"},
        {"a\tb\n", "a\\tb$\n"},
        {"trailing blank \n", "trailing blank $\n"},
        {"no line end", "no line end"},
        {R"(back\slash)", R"(back\\slash)"},
        {std::string("\0\x1f\x7f\x80\xff", 5), R"(\x00\x1f\x7f\x80\xff)"},
        {"\xc3\xa9", R"(\xc3\xa9)"},
        // A backslash and a t are not a tab, and \x00 typed out is not a NUL byte.
        {R"(\t)", R"(\\t)"},
        {R"(\x00)", R"(\\x00)"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(harness::visible(c.bytes), c.shown) << "for " << c.shown;
    }
}

} // namespace
