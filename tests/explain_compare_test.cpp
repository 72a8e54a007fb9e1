// explain --compare: two runs aligned as a diff aligns two texts, mark by mark and row by row, in
// every view.
#include "explaining.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

using explaining::explainOptions;

// The teacher's exercise as a comparison: a table listed through a function that takes it by
// value, against the same function taking a const&. Only what differs is marked as one run's:
// the listing copies, made and released, and the totals; every write, and the table's own
// entries, are marked once, as both runs'.
TEST(Explain, ComparesTwoRunsMarkByMark)
{
    SKIP_UNDER_EMULATOR();
    auto const folder = std::filesystem::path(::testing::TempDir()) /
                        ("explain-compare-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string const source = harness::readFile(std::string(DATA_DIR) + "/listing.cpp");
    std::string const byValue = "std::map<std::string, int> table)";
    ASSERT_THAT(source, HasSubstr(byValue));
    std::string byReference = source;
    byReference.replace(source.find(byValue), byValue.size(),
                        "std::map<std::string, int> const& table)");
    std::ofstream((folder / "before.cpp").string()) << source;
    std::ofstream((folder / "after.cpp").string()) << byReference;
    auto const outcome =
        harness::run(EXPLAIN_PATH, "",
                     explainOptions({"--json", "--compare", (folder / "before.cpp").string(),
                                     (folder / "after.cpp").string()}));
    std::filesystem::remove_all(folder);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exitCode, 0);
    std::vector<support::MarkSeen> const marks = support::marksOf(outcome.out);
    auto const of = [&](char const* run) {
        std::vector<support::MarkSeen> found;
        std::copy_if(marks.begin(), marks.end(), std::back_inserter(found),
                     [&](support::MarkSeen const& mark) { return mark.run == run; });
        return found;
    };
    auto const counted = [](std::vector<support::MarkSeen> const& among, char const* cause,
                            std::string const& where) {
        return std::count_if(among.begin(), among.end(), [&](support::MarkSeen const& mark) {
            return mark.cause == cause && mark.where.rfind(where, 0) == 0;
        });
    };
    // Each listing's copy of the two entries, made as the call begins and released as it ends.
    std::vector<support::MarkSeen> const before = of("first");
    EXPECT_EQ(before.size(), 4U) << outcome.out;
    EXPECT_EQ(counted(before, "std::map copy", "before.cpp:18 in main"), 1) << outcome.out;
    EXPECT_EQ(counted(before, "std::map copy", "before.cpp:19 in main"), 1) << outcome.out;
    EXPECT_EQ(counted(before, "std::map destroyed", "before.cpp:"), 2) << outcome.out;
    EXPECT_TRUE(of("second").empty()) << outcome.out;
    EXPECT_EQ(support::ofEvent(marks, "write").size(), 2U) << "each write once, as both runs'";
    std::vector<Json> const ends = support::linesOf(outcome.out, "end");
    ASSERT_EQ(ends.size(), 2U) << outcome.out;
    struct Totals {
        char const* run;
        long long bytes;
        long long writes;
        long long allocations;
        long long mostLive;
    };
    std::vector<Totals> const totalled = {{"first", 18, 2, 6, 4}, {"second", 18, 2, 2, 2}};
    for (std::size_t r = 0; r < ends.size(); ++r) {
        Totals const& expected = totalled[r];
        SCOPED_TRACE(expected.run);
        Json const& totals = ends[r]["totals"];
        EXPECT_EQ(ends[r]["run"].text, expected.run);
        EXPECT_EQ(totals["bytes"].whole(), expected.bytes);
        EXPECT_EQ(totals["writes"].whole(), expected.writes);
        EXPECT_EQ(totals["allocations"].whole(), expected.allocations);
        EXPECT_EQ(totals["mostLive"].whole(), expected.mostLive);
    }
}

// A compare aligns the two outputs as a diff does: a row that one run alone writes is its own,
// and the rows and marks after it are both runs' again; and a mark that one run makes at another
// row than the other has moved. Notes and a page show the same lines.
TEST(Explain, ComparesTwoOutputsRowByRow)
{
    SKIP_UNDER_EMULATOR();
    support::Folder const folder("explain-diff");
    auto const program = [](std::string const& body) {
        return "#include <iostream>\nint main()\n{\n" + body + "}\n";
    };
    std::string const one = "    std::cout << \"one\" << std::endl;\n";
    std::string const two = "    std::cout << \"two\\n\";\n";
    std::string const block = "    delete new int(1);\n";
    struct Case {
        char const* what;
        std::string first;
        std::string second;
        std::vector<std::string> said; // in order
    };
    std::vector<Case> const cases = {
        {"a row more, first",
         program(one),
         program("    std::cout << \"zero\" << std::endl;\n" + one),
         {"+ | zero$\n+ @ byte 5: write 5 bytes, std::endl at second.cpp:4 in main",
          "\n  | one$\n  @ byte 4: write 4 bytes, std::endl at first.cpp:4 in main"}},
        {"a block made a row later",
         program("    std::cout << \"one\\n\" << std::flush;\n" + block + two),
         program("    std::cout << \"one\\n\" << std::flush;\n" + two + block),
         {"\n  | one$\n",
          "\n- @ byte 4: 1 allocated, 4 bytes: 1 live at first.cpp:5 in main: "
          "delete new int(1); (moved to byte 8)\n",
          "\n  | two$\n",
          "+ @ byte 8: 1 allocated, 4 bytes: 1 live at second.cpp:6 in main: "
          "delete new int(1); (moved from byte 4)\n"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const first = folder.write("first.cpp", c.first);
        std::string const second = folder.write("second.cpp", c.second);
        auto const outcome =
            harness::run(EXPLAIN_PATH, "", explainOptions({"--compare", first, second}));
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.exitCode, 0);
        std::size_t at = 0;
        for (std::string const& piece : c.said) {
            std::size_t const found = outcome.out.find(piece, at);
            ASSERT_NE(found, std::string::npos) << piece << "\nin order in\n" << outcome.out;
            at = found + piece.size();
        }
    }

    // For notes, the same lines in a diff's fenced block; for a page, each line of a run its own.
    std::string const first = folder.write("first.cpp", cases.front().first);
    std::string const second = folder.write("second.cpp", cases.front().second);
    // The view's option goes anywhere among explain's own, before, after or between the two.
    for (auto const& [view, said] : std::vector<std::pair<std::string, std::string>>{
             {"--markdown", "\n```diff\n+ | zero$\n+ @ byte 5: write 5 bytes, std::endl"},
             {"--html", "<span class=\"second\">+ | zero$</span>\n"}}) {
        for (std::vector<std::string> const& args : {
                 std::vector<std::string>{view, "--compare", first, second},
                 {"--compare", view, first, second},
                 {"--compare", first, view, second},
                 {"--compare", first, second, view},
                 {"--compare", view, "--", first, second},
             }) {
            SCOPED_TRACE(::testing::PrintToString(args));
            auto const outcome = harness::run(EXPLAIN_PATH, "", explainOptions(args));
            EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
            EXPECT_THAT(outcome.out, HasSubstr(said));
        }
    }
}

} // namespace
