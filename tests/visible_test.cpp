// The harness's rule for showing bytes, which every transcript comparison and explain rely on,
// and the one escape of the lines that the probe and the debugger's script write.
#include "harness.h"

#include <cstddef>
#include <string>
#include <string_view>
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
        // Valid UTF-8 as it is; a byte that is no part of a character, or of a control one, as
        // \xNN, the rest of a sequence that it cut short shown as what it is.
        {"\xc3\xa9", "\xc3\xa9"},
        {"Gr\xc3\xbc\xc3\x9f"
         "e\n",
         "Gr\xc3\xbc\xc3\x9f"
         "e$\n"},
        {"\xe2\x82\xac \xf0\x9f\x98\x80", "\xe2\x82\xac \xf0\x9f\x98\x80"},
        {"\xc3", R"(\xc3)"},
        {"\xc3\xc3\xa9", "\\xc3\xc3\xa9"},
        {"\xa9"
         "e",
         R"(\xa9e)"},
        {"\xc0\xaf", R"(\xc0\xaf)"},
        {"\xed\xa0\x80", R"(\xed\xa0\x80)"},
        {"\xc2\x85", R"(\xc2\x85)"},
        {"\xc2\xa0", "\xc2\xa0"},
        // A backslash and a t are not a tab, and \x00 typed out is not a NUL byte.
        {R"(\t)", R"(\\t)"},
        {R"(\x00)", R"(\\x00)"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(harness::visible(c.bytes), c.shown) << "for " << c.shown;
    }
}

// A UTF-8 character is told by its bytes as RFC 3629 has them: two to four, never overlong, no
// surrogate, nothing above U+10FFFF, and none cut short.
TEST(Visible, TellsAUtf8CharacterByItsBytes)
{
    struct Case {
        char const* what;
        std::string bytes;
        std::size_t length;
    };
    std::vector<Case> const cases = {
        {"ASCII", "a", 0},
        {"nothing", "", 0},
        {"2 bytes, the least", "\xc2\x80", 2},
        {"2 bytes, u umlaut, then more",
         "\xc3\xbc"
         "ber",
         2},
        {"2 bytes, the most", "\xdf\xbf", 2},
        {"3 bytes, the least", "\xe0\xa0\x80", 3},
        {"3 bytes, the euro sign", "\xe2\x82\xac", 3},
        {"3 bytes, the last before the surrogates", "\xed\x9f\xbf", 3},
        {"3 bytes, the first after them", "\xee\x80\x80", 3},
        {"3 bytes, the most", "\xef\xbf\xbf", 3},
        {"4 bytes, the least", "\xf0\x90\x80\x80", 4},
        {"4 bytes, an emoji", "\xf0\x9f\x98\x80", 4},
        {"4 bytes, U+10FFFF", "\xf4\x8f\xbf\xbf", 4},
        {"overlong 2 bytes, a slash", "\xc0\xaf", 0},
        {"overlong 2 bytes, the most", "\xc1\xbf", 0},
        {"overlong 3 bytes", "\xe0\x80\xaf", 0},
        {"overlong 4 bytes", "\xf0\x80\x80\xaf", 0},
        {"a surrogate, the first", "\xed\xa0\x80", 0},
        {"a surrogate, the last", "\xed\xbf\xbf", 0},
        {"above U+10FFFF", "\xf4\x90\x80\x80", 0},
        {"no lead at all", "\xf5\x80\x80\x80", 0},
        {"0xff", "\xff", 0},
        {"a lone continuation byte", "\x80", 0},
        {"2 bytes cut short", "\xc3", 0},
        {"3 bytes cut short", "\xe2\x82", 0},
        {"4 bytes cut short", "\xf0\x9f\x98", 0},
        {"a lead before ASCII",
         "\xc3"
         "a",
         0},
        {"3 bytes, the last no continuation",
         "\xe2\x82"
         "a",
         0},
        {"4 bytes, a lead in place of the last", "\xf0\x9f\x98\xc3\xa9", 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(harness::utf8Length(c.bytes), c.length);
        // Valid UTF-8 is left as it is; else the lead shows as \xNN.
        std::string const valid = harness::validUtf8(c.bytes);
        if (c.length > 0 || c.bytes.empty() || c.bytes == "a") {
            EXPECT_EQ(valid, c.bytes);
        } else {
            EXPECT_EQ(valid.rfind("\\x", 0), 0U) << valid;
        }
        for (std::size_t i = 0; i < valid.size();) {
            std::size_t const length = harness::utf8Length(std::string_view(valid).substr(i));
            ASSERT_TRUE(length > 0 || static_cast<unsigned char>(valid[i]) < 0x80) << valid;
            i += std::max<std::size_t>(length, 1);
        }
    }
    // Only what no view shows as it is is escaped for notes: tabs, backslashes and line ends stay.
    EXPECT_EQ(harness::printable("a\tb\\c\n\xc3\xbc\x01\xff"), "a\tb\\c\n\xc3\xbc\\x01\\xff");
    EXPECT_EQ(harness::validUtf8("a\tb\x01\xc3\xbc\xff"), "a\tb\x01\xc3\xbc\\xff");
}

// The one escape of the lines that the probe and the debugger's script write: a field is what
// it was, whatever backslashes, tabs and line ends it held.
TEST(Escapes, UndoEachOneAsItWasWritten)
{
    struct Case {
        std::string_view written;
        std::string field;
    };
    std::vector<Case> const cases = {
        {"plain", "plain"},   {"a\\tb", "a\tb"}, {"two\\nlines", "two\nlines"},
        {"C:\\\\x", "C:\\x"}, {"\\\\n", "\\n"},  {"ends\\", "ends\\"},
        {"\\q", "q"},         {"", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.written));
        EXPECT_EQ(harness::unescaped(c.written), c.field);
    }
}

} // namespace
