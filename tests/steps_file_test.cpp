// The file of steps that explain's debugger script writes, as explain reads it: each kind of
// record, its fields with their tabs, line ends and backslashes escaped as the script escapes
// them, and a line that is none of its forms reported whole, never passed over.
#include "steps_file.h"

#include "support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Read {
    Stepped stepped;
    StepsEnding ending;
};

Read readOf(support::Folder const& folder, std::string const& lines)
{
    Read read;
    read.ending = readStepsFile(folder.write("steps", lines), read.stepped);
    return read;
}

} // namespace

TEST(StepsFile, ReadsEachRecordWithItsFieldsAsWritten)
{
    support::Folder const folder("steps_file");
    std::string const version = "steps\t3\n";
    // A step in a file and function whose names hold a tab, a line end and a backslash; what the
    // line before did (C) and what the last did (L); its frames and heap; a step that was none
    // (X); notes; the end; the call of a recursion that a step is (D).
    Read const read = readOf(folder, version + "S\t0\t0\t/no/such/dir\\\\f\\tle.cpp\t3\tmain\n"
                                               "S\t12\t2\t/no/such/a.cpp\t4\tf\\n(int)\n"
                                               "D\t2\tn\t1\\t2\tm\t\n"
                                               "C\tx = 1, made\n"
                                               "F\tmain\n"
                                               "V\tx\tlocal\t1\t7ffc\t\t1\t\n"
                                               "T\t[0]\t5\t7ffd\n"
                                               "H\t55aa\t8\tint\t5\t\t\t1\n"
                                               "I\t[0]\t5\t55aa\t\n"
                                               "S\t12\t2\t/no/such/a.cpp\t5\tf\n"
                                               "X\n"
                                               "L\tf returns 2\n"
                                               "N\ta note\\twith a tab\n"
                                               "P\tlibc++\n"
                                               "E\t2\t1\n");
    EXPECT_EQ(read.ending.malformed, "");
    EXPECT_TRUE(read.ending.ended);
    EXPECT_TRUE(read.ending.cut);
    EXPECT_FALSE(read.ending.undebugged);
    ASSERT_EQ(read.stepped.steps.size(), 2U);
    Step const& first = read.stepped.steps[0];
    EXPECT_EQ(first.file, "/no/such/dir\\f\tle.cpp");
    EXPECT_EQ(first.line, 3);
    EXPECT_EQ(first.changes, std::vector<std::string>{"x = 1, made"});
    Step const& second = read.stepped.steps[1];
    EXPECT_EQ(second.at, 12U);
    EXPECT_EQ(second.eventsBefore, 2U);
    EXPECT_EQ(second.function, "f\n(int)");
    EXPECT_EQ(second.number, 2U);
    EXPECT_EQ(first.depth, 0U);
    EXPECT_TRUE(first.arguments.empty());
    EXPECT_EQ(second.depth, 2U);
    EXPECT_EQ(second.arguments,
              (std::vector<std::pair<std::string, std::string>>{{"n", "1\t2"}, {"m", ""}}));
    EXPECT_EQ(second.changes, std::vector<std::string>{"f returns 2"});
    ASSERT_EQ(second.frames.size(), 1U);
    ASSERT_EQ(second.frames[0].variables.size(), 1U);
    StepVariable const& x = second.frames[0].variables[0];
    EXPECT_EQ(x.name, "x");
    EXPECT_EQ(x.kind, "local");
    EXPECT_EQ(x.value, "1");
    EXPECT_EQ(x.address, "7ffc");
    EXPECT_TRUE(x.hidden);
    ASSERT_EQ(x.elements.size(), 1U);
    EXPECT_EQ(x.elements[0].value, "5");
    ASSERT_EQ(second.heap.size(), 1U);
    EXPECT_EQ(second.heap[0].bytes, 8U);
    EXPECT_TRUE(second.heap[0].live);
    ASSERT_EQ(second.heap[0].parts.size(), 1U);
    EXPECT_EQ(second.heap[0].parts[0].address, "55aa");
    // A note with its tab; the library without printers said in words.
    ASSERT_EQ(read.stepped.notes.size(), 2U);
    EXPECT_EQ(read.stepped.notes[0], "a note\twith a tab");
    EXPECT_NE(read.stepped.notes[1].find("libc++"), std::string::npos);
}

// A file of another form, a record of no form, or one out of its place ends the reading there,
// with the line quoted: the steps before it stay.
TEST(StepsFile, ReportsTheFirstLineOfNoFormWhole)
{
    support::Folder const folder("steps_file_malformed");
    struct Case {
        char const* name;
        std::string lines;
        std::string malformed;
        std::size_t steps;
    };
    std::string const step = "S\t0\t0\t/no/such/a.cpp\t1\tmain\n";
    std::vector<Case> const cases = {
        {"another version", "steps\t2\n" + step, "steps\t2", 0},
        {"a kind of none", "steps\t3\n" + step + "Q\tx\n", "Q\tx", 1},
        {"a byte that is no number", "steps\t3\nS\tx\t0\t/a.cpp\t1\tmain\n",
         "S\tx\t0\t/a.cpp\t1\tmain", 0},
        {"too few fields", "steps\t3\n" + step + "E\t1\n", "E\t1", 1},
        {"a change before any step", "steps\t3\nC\tx = 1\n", "C\tx = 1", 0},
        {"a tab not escaped", "steps\t3\n" + step + "N\ta\tb\n", "N\ta\tb", 1},
        {"a parameter without its value", "steps\t3\n" + step + "D\t2\tn\n", "D\t2\tn", 1},
        {"a call before any step", "steps\t3\nD\t1\n", "D\t1", 0},
        {"an element with no variable", "steps\t3\n" + step + "F\tmain\nT\t[0]\t1\t7ff\n",
         "T\t[0]\t1\t7ff", 1},
    };
    for (Case const& c : cases) {
        Read const read = readOf(folder, c.lines);
        EXPECT_EQ(read.ending.malformed, c.malformed) << c.name;
        EXPECT_FALSE(read.ending.ended) << c.name;
        EXPECT_EQ(read.stepped.steps.size(), c.steps) << c.name;
    }
    // A program without debug information says so, and nothing else.
    Read const undebugged = readOf(folder, "steps\t3\nU\n");
    EXPECT_TRUE(undebugged.ending.undebugged);
    EXPECT_EQ(undebugged.ending.malformed, "");
}
