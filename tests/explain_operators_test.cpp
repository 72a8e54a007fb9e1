// A program's own new and delete: a block released by the other form of delete than its new, and
// a program with an operator new or delete of its own.
#include "explaining.h"

#include <iostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using explaining::explainOptions;

// A release by the other form of delete than its block's new is told at its mark, plain or
// aligned, with the two forms as facts; a release by the matching form, or by a smart pointer,
// says nothing of it.
TEST(Explain, TellsABlockReleasedByTheOtherFormOfDelete)
{
    SKIP_UNDER_EMULATOR();
    auto const outcome = harness::run(
        EXPLAIN_PATH, "", explainOptions({"--json", std::string(DATA_DIR) + "/mismatched.cpp"}));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    struct Released {
        long long line;
        char const* releasedWith; // empty: as its new asked
        char const* allocatedWith;
    };
    std::vector<Released> const expected = {
        {16, "delete", "new[]"},
        {18, "delete[]", "new"},
        {20, "delete", "new[]"},
        {22, "delete[]", "new"},
        {24, "", ""},
        {26, "", ""},
        {29, "", ""},
    };
    std::vector<Json> releases;
    for (Json const& mark : support::linesOf(outcome.out, "mark")) {
        if (mark["event"].text == "release") {
            releases.push_back(mark);
        }
    }
    ASSERT_EQ(releases.size(), expected.size()) << outcome.out;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        Released const& e = expected[k];
        Json const& release = releases[k];
        SCOPED_TRACE("the release at line " + std::to_string(e.line));
        bool const mismatched = *e.releasedWith != '\0';
        if (explaining::seesStacks()) {
            EXPECT_EQ(release["reason"]["line"].whole(), e.line);
        }
        ASSERT_EQ(release.find("releasedWith") != nullptr, mismatched) << outcome.out;
        ASSERT_EQ(release.find("allocatedWith") != nullptr, mismatched) << outcome.out;
        EXPECT_EQ(release["reason"]["cause"].text.find("undefined behaviour") != std::string::npos,
                  mismatched);
        if (mismatched) {
            EXPECT_EQ(release["releasedWith"].text, e.releasedWith);
            EXPECT_EQ(release["allocatedWith"].text, e.allocatedWith);
        }
    }
}

// A program with an operator new or delete of its own, a classic exercise in counting them,
// builds and runs with its own, whether it replaces the plain ones or only those of arrays, and
// whether explain builds it or loads the probe into it: its count is its own, explain says once
// that it leaves the allocations to it, and counts none.
TEST(Explain, LeavesAProgramsOwnOperatorNewToIt)
{
    SKIP_UNDER_EMULATOR();
    support::Folder const folder("explain-own-new");
    std::string const arrays = folder.write(
        "arrays.cpp", "#include <cstdlib>\n#include <iostream>\n#include <new>\nint count = 0;\n"
                      "void* operator new[](std::size_t size) { ++count; return "
                      "std::malloc(size); }\n"
                      "void operator delete[](void* block) noexcept { std::free(block); }\n"
                      "void operator delete[](void* block, std::size_t) noexcept "
                      "{ std::free(block); }\n"
                      "int main()\n{\n    delete[] new int[10];\n    delete new int(3);\n"
                      "    std::cout << count << \" allocations\" << std::endl;\n}\n");
    std::vector<std::vector<std::string>> const runs = {
        {std::string(DATA_DIR) + "/counting.cpp"}, {"--", COUNTING_PLAIN_PATH}, {arrays}};
    if (!PRELOAD_PROBE) {
        std::cout << "a program built elsewhere is not tried: this build cannot load the probe\n";
    }
    for (auto const& args : runs) {
        if (args.front() == "--" && !PRELOAD_PROBE) {
            continue;
        }
        SCOPED_TRACE(args.back());
        auto const outcome = harness::run(EXPLAIN_PATH, "", explainOptions(args));
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.exitCode, 0);
        std::size_t const row = outcome.out.find("\n  | ");
        ASSERT_NE(row, std::string::npos) << outcome.out;
        EXPECT_GT(std::atoi(outcome.out.c_str() + row + 5), 0) << "the program's own count";
        EXPECT_THAT(outcome.out,
                    HasSubstr("it has an operator new or delete of its own, which counts "
                              "its allocations: explain leaves them to it"));
        std::string const totals = ", allocations its own to count\n";
        EXPECT_EQ(
            outcome.out.substr(outcome.out.size() - std::min(outcome.out.size(), totals.size())),
            totals);
        EXPECT_THAT(outcome.out, Not(HasSubstr(" allocated, ")));
    }
}

} // namespace
