// explain at any size: a long run's view has every row of its output, its repeated marks folded
// into one line that counts them and never over a mark that differs, its totals exact, within
// bounded memory; and a file that has not changed is not built again.
#include "support.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

using harness::Options;
using support::Folder;

std::string const loops = std::string(DATA_DIR) + "/loops.cpp";

// explain with these arguments, its builds cached in `cache`.
Options explainOptions(std::vector<std::string> args, std::string const& cache)
{
    Options options;
    options.args = std::move(args);
    options.env = {"XDG_CACHE_HOME=" + cache};
    options.timeLimit = std::chrono::minutes(2);
    return options;
}

// A count as a person writes it: "588,890".
std::string grouped(std::size_t number)
{
    std::string digits = std::to_string(number);
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return digits;
}

std::size_t count(std::string const& text, std::string const& part)
{
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

// Built and run under an address-space limit of 1 GB that explain was given, as by `ulimit -v`:
// the build's own limit, higher, gives way to it, and 20,000 flushed writes are shown whole.
TEST(Scale, BuildsAndRunsWithinTheLimitItWasGiven)
{
    SKIP_UNDER_EMULATOR();
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "a sanitizer's shadow memory takes terabytes of addresses";
#endif
    Folder const folder("scale-limited");
    std::filesystem::create_directories(folder / "cache");
    Options options = explainOptions({"--json", loops, "--", "writes", "20000"}, folder / "cache");
    options.limits = {{RLIMIT_AS, 1UL << 30}};
    auto const outcome = harness::run(EXPLAIN_PATH, "", options);
    EXPECT_EQ(outcome.err, "");
    ASSERT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(support::lineOf(outcome.out, "end")["totals"]["writes"].whole(), 20000);
}

// 100,000 writes and 100,000 allocations and releases, under an address-space limit of 512 MB:
// every row of the output is there, the marks fold into the first three passes and one line
// that counts the rest, and the totals count every one.
TEST(Scale, ShowsALongRunWholeWithinBoundedMemory)
{
    SKIP_UNDER_EMULATOR();
    Folder const cache("explain-scale");
    std::string rows;
    std::string numbers;
    for (long i = 0; i < 100000; ++i) {
        rows += "  | " + std::to_string(i) + "$\n";
        numbers += std::to_string(i) + "\n";
    }
    struct Case {
        std::string what;
        std::string fold;
        std::string totals;
    };
    std::vector<Case> const cases = {
        {"writes",
         "  ... and 99,997 more writes like these, one after each row, to byte " +
             grouped(numbers.size()) + "\n",
         "\n" + std::to_string(numbers.size()) + " bytes, 100000 writes, "},
        {"blocks",
         "  ... and 99,997 more passes like these: 99,997 allocations, 99,997 releases, all at "
         "byte 0: 0 live\n",
         ", 100000 allocations, 1 live at most, 0 live at exit\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        Options options = explainOptions({loops, "--", c.what, "100000"}, cache / "");
        // Built once without the limit, which a compiler may need more than; run within it.
        ASSERT_EQ(harness::run(EXPLAIN_PATH, "", options).exitCode, 0);
#ifndef __SANITIZE_ADDRESS__ // whose shadow memory takes terabytes of addresses
        options.limits = {{RLIMIT_AS, 512UL << 20}};
#endif
        auto const outcome = harness::run(EXPLAIN_PATH, "", options);
        EXPECT_EQ(outcome.err, "");
        ASSERT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(count(outcome.out, c.fold), 1U) << outcome.out.substr(0, 2000);
        EXPECT_THAT(outcome.out, HasSubstr(c.totals)) << outcome.out.substr(
            outcome.out.size() - std::min<std::size_t>(outcome.out.size(), 500));
        EXPECT_EQ(outcome.out.find("(cut at"), std::string::npos);
        if (c.what == "writes") {
            // Every row, in order, with nothing but the first three marks and the fold among them.
            std::string shownRows;
            std::istringstream lines(outcome.out);
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind("  | ", 0) == 0) {
                    shownRows += line + "\n";
                }
            }
            EXPECT_EQ(shownRows, rows);
            EXPECT_EQ(support::marksIn(outcome.out).size(), 3U);
        }
    }
}

// A loop whose one pass differs keeps that pass's mark in view: the folds stop before it and
// begin again after it, and between them they count every pass.
TEST(Scale, FoldsOnlyMarksThatAreAlike)
{
    SKIP_UNDER_EMULATOR();
    Folder const cache("explain-fold");
    long const n = 100;
    auto const outcome =
        harness::run(EXPLAIN_PATH, "",
                     explainOptions({"--json", loops, "--", "odd", std::to_string(n)}, cache / ""));
    EXPECT_EQ(outcome.err, "");
    ASSERT_EQ(outcome.exitCode, 0);
    long long const sized = 2 * sizeof(int);
    auto const marks = support::marksOf(outcome.out);
    auto const odd = std::find_if(marks.begin(), marks.end(),
                                  [&](auto const& mark) { return mark.size == sized; });
    ASSERT_NE(odd, marks.end()) << outcome.out;
    EXPECT_EQ(odd->event, "allocation");
    EXPECT_EQ(std::count_if(marks.begin(), marks.end(),
                            [&](auto const& mark) {
                                return mark.event == "allocation" && mark.size == sized;
                            }),
              1)
        << outcome.out;
    // Three passes are shown on either side of the odd one, and the rest are counted.
    long long const before = n / 2;
    long long const after = n - before - 1;
    std::vector<long long> passes;
    for (support::FoldSeen const& fold : support::foldsOf(outcome.out)) {
        EXPECT_EQ(fold.allocations, fold.passes);
        EXPECT_EQ(fold.releases, fold.passes);
        passes.push_back(fold.passes);
    }
    EXPECT_EQ(passes, (std::vector<long long>{before - 3, after - 3}));
    // The odd pass's marks, and three passes of two marks on either side, stand between them.
    std::vector<std::string> order;
    for (Json const& line : readJsonLines(outcome.out)) {
        std::string const type = line.find("type") != nullptr ? line["type"].text : "";
        if (type == "fold" || (type == "mark" && line["event"].text != "write")) {
            order.push_back(type == "fold" ? "fold" : std::to_string(line["size"].whole()));
        }
    }
    std::string const one = std::to_string(sizeof(int));
    std::string const two = std::to_string(sized);
    EXPECT_EQ(order, (std::vector<std::string>{one, one, one, one, one, one, "fold", two, two, one,
                                               one, one, one, one, one, "fold"}));
    EXPECT_EQ(support::lineOf(outcome.out, "end")["totals"]["allocations"].whole(), n);
    EXPECT_EQ(support::lineOf(outcome.out, "end")["totals"]["mostLive"].whole(), 1);
}

// The shortest loop that folds, six passes, folds also where more lines follow it than its pass
// is long: a run of different lines is no pass of a loop, however long.
TEST(Scale, FoldsTheShortestLoopBeforeOtherLines)
{
    SKIP_UNDER_EMULATOR();
    Folder const folder("explain-six");
    std::string const source = folder / "six.cpp";
    std::ofstream program(source);
    program << "#include <iostream>\nint main()\n{\n"
               "    for (int i = 0; i < 6; ++i) {\n        std::cout << i << std::endl;\n    }\n";
    for (char line = 'a'; line <= 'l'; ++line) {
        program << "    std::cout << \"" << line << "\" << std::endl;\n";
    }
    program << "}\n";
    program.close();
    auto const outcome =
        harness::run(EXPLAIN_PATH, "", explainOptions({"--json", source}, folder / "cache"));
    EXPECT_EQ(outcome.err, "");
    ASSERT_EQ(outcome.exitCode, 0);
    // Three writes, one fold of the other three, and a write for each of the other lines.
    std::vector<Json> const lines = readJsonLines(outcome.out);
    std::vector<std::string> kinds;
    std::size_t fold = 0;
    for (Json const& line : lines) {
        if (line.find("type") != nullptr && line["type"].text != "row" &&
            line["type"].text != "end") {
            if (line["type"].text == "fold") {
                fold = kinds.size();
            }
            kinds.push_back(line["type"].text);
        }
    }
    std::vector<std::string> expected(3 + 1 + 12, "mark");
    expected[3] = "fold";
    ASSERT_EQ(kinds, expected) << outcome.out;
    auto const marks = support::marksOf(outcome.out);
    Json const& folded = *std::find_if(lines.begin(), lines.end(), [](Json const& line) {
        return line.find("type") != nullptr && line["type"].text == "fold";
    });
    EXPECT_EQ(folded["writes"].whole(), 3);
    EXPECT_EQ(folded["count"].whole(), 3);
    // It runs from the third write to the end of the sixth, the one before the next mark's.
    EXPECT_EQ(folded["at"].whole(), marks[fold - 1].at);
    EXPECT_EQ(marks[fold].number, 7);
    EXPECT_EQ(marks[fold].at - marks[fold].size, 12);
}

// An unchanged file runs at once from the build that the cache keeps; a changed file, a changed
// header that it includes, or another standard builds anew; and a cache that cannot be written
// is no error: the build goes to a temporary folder, which goes with it.
TEST(Scale, BuildsAnUnchangedFileOnce)
{
    SKIP_UNDER_EMULATOR();
    Folder const folder("explain-cache");
    // A compiler that counts its compiles; not the runs that only preprocess (-E), by which
    // explain asks it what options it takes and where it looks for headers.
    char const* const cxx = std::getenv("CXX");
    std::string const log = folder / "compiles";
    std::string const counting = folder / "counting-c++";
    std::ofstream(counting) << "#!/bin/sh\ncase \" $* \" in *\" -E \"*) ;; *) echo >>'" << log
                            << "' ;; esac\nexec " << (cxx != nullptr && *cxx != '\0' ? cxx : "c++")
                            << " \"$@\"\n";
    std::filesystem::permissions(counting, std::filesystem::perms::owner_all);
    auto const compiles = [&] {
        std::ifstream in(log);
        std::size_t lines = 0;
        for (std::string line; std::getline(in, line);) {
            ++lines;
        }
        std::filesystem::remove(log);
        return lines;
    };
    std::string const source = folder / "hello.cpp";
    std::string const header = folder / "greeting.h";
    std::ofstream(header) << "#define GREETING \"hello\"\n";
    std::ofstream(source) << "#include \"greeting.h\"\n#include <iostream>\n"
                             "int main() { std::cout << GREETING << std::endl; }\n";
    struct Step {
        char const* what;
        std::vector<std::string> args;
        std::string change; // a file to write anew, "path=text", or empty
        std::size_t compiles;
        char const* row;
    };
    std::vector<Step> const steps = {
        {"the first time, the probe and the file", {source}, "", 2, "  | hello$"},
        {"unchanged", {source}, "", 0, "  | hello$"},
        {"another standard", {"--std=c++20", source}, "", 1, "  | hello$"},
        {"a changed header", {source}, header + "=#define GREETING \"hi\"\n", 1, "  | hi$"},
        {"a changed source",
         {source},
         source + "=#include \"greeting.h\"\n#include <iostream>\n"
                  "int main() { std::cout << GREETING << '!' << std::endl; }\n",
         1,
         "  | hi!$"},
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.change.empty()) {
            std::size_t const equals = step.change.find('=');
            std::ofstream(step.change.substr(0, equals)) << step.change.substr(equals + 1);
        }
        Options options = explainOptions(step.args, folder / "cache");
        options.env.push_back("CXX=" + counting);
        auto const outcome = harness::run(EXPLAIN_PATH, "", options);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_THAT(outcome.out, HasSubstr(step.row));
        EXPECT_EQ(compiles(), step.compiles);
    }

    // No cache to be had, not even for root: built each time, and nothing left behind.
    std::filesystem::create_directories(folder / "tmp");
    std::ofstream(folder / "file") << "not a folder\n";
    Options options = explainOptions({source}, folder / "file");
    options.env.insert(options.env.end(),
                       {"CXX=" + counting, "HOME=" + folder / "file", "TMPDIR=" + folder / "tmp"});
    for (int run = 0; run < 2; ++run) {
        auto const outcome = harness::run(EXPLAIN_PATH, "", options);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(compiles(), 2U);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder / "tmp"));
}

// A program that reads gets its input as it comes, however long, and explain keeps no more of
// it than it shows of an output: a compare, which runs the second program on the same input,
// takes an input within that and refuses a longer one, saying why.
TEST(Scale, KeepsNoMoreInputThanItShows)
{
    SKIP_UNDER_EMULATOR();
    Folder const folder("explain-input");
    std::string const source = folder / "count.cpp";
    std::ofstream(source) << "#include <iostream>\nint main()\n{\n    long bytes = 0;\n"
                             "    for (char c; std::cin.get(c);) {\n        ++bytes;\n    }\n"
                             "    std::cout << bytes << \" bytes\" << std::endl;\n}\n";
    std::size_t const kept = std::size_t{1} << 20;
    struct Case {
        std::vector<std::string> args;
        std::size_t bytes;
        int exitCode;
        std::string said; // on standard output, or the end of standard error
    };
    std::string const refused = "explain: the input was more than the " + std::to_string(kept) +
                                " bytes that explain keeps to run count a second time\n";
    std::vector<Case> const cases = {
        {{source}, 3 * kept, 0, "  | " + std::to_string(3 * kept) + " bytes$\n"},
        {{"--compare", source, source}, kept, 0, "  | " + std::to_string(kept) + " bytes$\n"},
        {{"--compare", source, source}, kept + 1, 1, refused},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.args.front() + " with " + std::to_string(c.bytes) + " bytes");
        auto const outcome = harness::run(EXPLAIN_PATH, std::string(c.bytes, 'x'),
                                          explainOptions(c.args, folder / "cache"));
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        std::string const& where = c.exitCode == 0 ? outcome.out : outcome.err;
        EXPECT_THAT(where, HasSubstr(c.said));
    }
}

} // namespace
