// explain's Markdown: the transcript as it is, and every mark of the text view with its cause and
// source line.
#include "pages.h"
#include "support.h"

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using pages::Asked;
using pages::asked;
using pages::explained;
using pages::fenced;
using pages::markdownMarks;
using ::testing::HasSubstr;

std::string trimmed(std::string text)
{
    text.erase(0, text.find_first_not_of(' '));
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The Markdown has the transcript as it is and one row for every mark of the text view, with its
// cause and source line; the text view may cut a long line short, never say other words.
TEST(Markdown, HoldsTheTranscriptAndEveryMark)
{
    for (Asked const& page : asked()) {
        SCOPED_TRACE(page.name);
        std::string const markdown = explained(page, "--markdown");
        if (std::string const transcript = page.transcript(); !transcript.empty()) {
            EXPECT_EQ(fenced(markdown), transcript);
        }
        std::vector<std::string> const rows = markdownMarks(markdown);
        std::vector<std::string> const marks = support::marksIn(explained(page, ""));
        ASSERT_EQ(rows.size(), marks.size()) << markdown;
        ASSERT_FALSE(rows.empty());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            std::istringstream lines(marks[i]);
            for (std::string line; std::getline(lines, line);) {
                std::string piece = trimmed(line);
                if (piece.size() > 3 && piece.compare(piece.size() - 3, 3, "...") == 0) {
                    piece.resize(piece.size() - 3);
                }
                EXPECT_THAT(rows[i], HasSubstr(piece))
                    << "text view: " << piece << "\nMarkdown: " << rows[i];
            }
        }
    }
}

} // namespace
