// explain --compare: two runs aligned as a diff aligns two texts, mark by mark and row by row, in
// every view.
#include "explaining.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

// Two runs that make the same kinds of blocks in other orders: the marks that the compare shows
// once, as both runs', are as many as the longest sequence common to the runs' marks, and of the
// rest, as many of each run's as the other has alike are said to have moved.
TEST(Explain, MatchesTheMarksOfTwoRunsAsTheirLongestCommonSequence)
{
    SKIP_UNDER_EMULATOR();
    support::Folder const folder("explain-orders");
    // Blocks of three sizes, in an order that `seed` picks.
    auto const program = [](unsigned seed) {
        std::string sites;
        for (int i = 0; i < 150; ++i) {
            seed = seed * 1103515245U + 12345U;
            sites += std::to_string((seed >> 16) % 3) + ",";
        }
        // Each line makes or releases blocks of one size: a run's marks follow the order.
        std::array<char const*, 3> const sizes = {"16", "32", "48"};
        std::string made;
        std::string released;
        for (std::size_t k = 0; k < 3; ++k) {
            std::string const test = "        if (sites[i] == " + std::to_string(k) + ") {\n";
            made += test + "            kept[i] = new char[" + sizes.at(k) + "];\n        }\n";
            released +=
                test + "            delete[] kept[i]; // of " + sizes.at(k) + "\n        }\n";
        }
        std::string const loop = "    for (int i = 0; i < 150; ++i) {\n";
        return "int main()\n{\n    int const sites[] = {" + sites +
               "};\n    static char* kept[150];\n" + loop + made + "    }\n" + loop + released +
               "    }\n}\n";
    };
    std::string const first = folder.write("first.cpp", program(12345));
    std::string const second = folder.write("second.cpp", program(54321));
    // What a mark is, whatever the run: its kind, how many blocks of what size, cause and line.
    auto const keysOf = [](std::vector<support::MarkSeen> const& marks) {
        std::vector<std::string> keys;
        keys.reserve(marks.size());
        for (support::MarkSeen const& mark : marks) {
            keys.push_back(mark.event + " " + std::to_string(mark.count) + " " +
                           std::to_string(mark.size) + " " + mark.cause + " " + mark.source);
        }
        return keys;
    };
    std::vector<std::vector<std::string>> runs;
    for (std::string const& source : {first, second}) {
        auto const outcome = harness::run(EXPLAIN_PATH, "", explainOptions({"--json", source}));
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        ASSERT_TRUE(support::linesOf(outcome.out, "fold").empty()) << "each mark on its own";
        runs.push_back(keysOf(support::marksOf(outcome.out)));
    }
    std::vector<std::string> const& a = runs.at(0);
    std::vector<std::string> const& b = runs.at(1);
    // The length of the longest common sequence, worked out whole.
    std::vector<std::vector<std::size_t>> common(a.size() + 1,
                                                 std::vector<std::size_t>(b.size() + 1, 0));
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;) {
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1
                                        : std::max(common[i + 1][j], common[i][j + 1]);
        }
    }
    auto const outcome =
        harness::run(EXPLAIN_PATH, "", explainOptions({"--json", "--compare", first, second}));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    std::vector<support::MarkSeen> const marks = support::marksOf(outcome.out);
    std::vector<support::MarkSeen> both;
    std::map<std::string, std::array<long long, 2>> alone; // of each run, by what it is
    for (support::MarkSeen const& mark : marks) {
        if (mark.run == "both") {
            both.push_back(mark);
        } else {
            ++alone[keysOf({mark}).front()].at(mark.run == "first" ? 0 : 1);
        }
    }
    EXPECT_EQ(both.size(), common[0][0]);
    EXPECT_GT(both.size(), 0U);
    EXPECT_LT(both.size(), std::min(a.size(), b.size())) << "the orders differ";
    long long movedPairs = 0;
    for (auto const& [key, counts] : alone) {
        movedPairs += std::min(counts[0], counts[1]);
    }
    std::vector<Json> const lines = support::linesOf(outcome.out, "mark");
    long long const movedFrom = std::count_if(lines.begin(), lines.end(), [](Json const& line) {
        return line.find("movedFrom") != nullptr;
    });
    long long const movedTo = std::count_if(lines.begin(), lines.end(), [](Json const& line) {
        return line.find("movedTo") != nullptr;
    });
    EXPECT_EQ(movedFrom, movedPairs);
    EXPECT_EQ(movedTo, movedPairs);
}

} // namespace
