// explain as a first-year student meets it: a file built as a course builds it, with its
// warnings shown on every run; a program that ends by an exception that nothing catches, said
// in the student's words; and a name that is none of the programs, which points to the file
// that the student may have meant.
#include "support.h"

#include <algorithm>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using harness::Options;

// explain's options for a run with a cache of its own, so that a first run builds afresh.
Options explainOptions(std::vector<std::string> args, std::string const& cache,
                       std::vector<std::string> env = {})
{
    Options options;
    options.args = std::move(args);
    options.env = {"XDG_CACHE_HOME=" + cache};
    options.env.insert(options.env.end(), env.begin(), env.end());
    options.timeLimit = std::chrono::minutes(2);
    return options;
}

// A file is built with -Wall -Wextra, and the compiler's warnings are said once on every run:
// the first, which compiles it; each that the cache serves; and with --steps, whose build of
// its own keeps them to itself. None goes to standard output, and none is coloured in a pipe.
TEST(Learner, SeesTheWarningsOfEveryRunOnce)
{
    SKIP_UNDER_EMULATOR();
    support::Folder const folder("learner-warnings");
    std::string const source = std::string(DATA_DIR) + "/warns.cpp";
    struct Run {
        char const* what;
        std::vector<std::string> args;
    };
    std::vector<Run> const runs = {{"the first, which builds it", {source}},
                                   {"the second, from the cache", {source}},
                                   {"with steps, built anew", {"--steps", source}},
                                   {"with steps, from the cache", {"--steps", source}}};
    for (auto const& run : runs) {
        SCOPED_TRACE(run.what);
        auto const outcome =
            harness::run(EXPLAIN_PATH, "", explainOptions(run.args, folder / "cache"));
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        // With steps, a step stands in the row.
        EXPECT_THAT(outcome.out, HasSubstr("  | hello "));
        // The default's, -Wall's and -Wextra's, each named by its option.
        for (char const* warning :
             {"[-Wreturn-type]", "[-Wunused-variable]", "[-Wunused-parameter]"}) {
            EXPECT_EQ(support::countOf(outcome.err, warning), 1U) << warning << "\n" << outcome.err;
            EXPECT_THAT(outcome.out, Not(HasSubstr(warning)));
        }
        EXPECT_THAT(outcome.err, Not(HasSubstr("\x1b[")));
    }
}

// CXXFLAGS, split on blanks as CXX is, comes after explain's own options, reaches the build for
// steps too, and is part of what a build is kept by: a change of it builds anew.
TEST(Learner, BuildsWithTheOptionsOfCxxflags)
{
    SKIP_UNDER_EMULATOR();
    support::Folder const folder("learner-cxxflags");
    std::string const source = std::string(DATA_DIR) + "/warns.cpp";
    struct Run {
        char const* what;
        std::vector<std::string> env;
        char const* row;
        std::size_t unusedWarnings; // -Wall's, which -Wno-unused-variable turns off
    };
    std::vector<Run> const runs = {
        {"without", {}, "  | hello 1$\n", 1},
        {"a macro and a warning turned off",
         {"CXXFLAGS= -DGREETING=\"hi\"  -Wno-unused-variable "},
         "  | hi 1$\n",
         0},
        {"without again, from the cache", {}, "  | hello 1$\n", 1},
        {"another macro", {"CXXFLAGS=-DGREETING=\"hey\""}, "  | hey 1$\n", 1},
    };
    for (auto const& run : runs) {
        SCOPED_TRACE(run.what);
        auto const outcome =
            harness::run(EXPLAIN_PATH, "", explainOptions({source}, folder / "cache", run.env));
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_THAT(outcome.out, HasSubstr(run.row));
        EXPECT_EQ(support::countOf(outcome.err, "[-Wunused-variable]"), run.unusedWarnings)
            << outcome.err;
    }
    // The steps' run writes what the first run wrote, as it can only where its build has the
    // same macro: else its steps would be left out, and said so.
    if (support::steppable()) {
        auto const stepped =
            harness::run(EXPLAIN_PATH, "",
                         explainOptions({"--json", "--steps", source}, folder / "cache",
                                        {"CXXFLAGS=-DGREETING=\"hi\""}));
        EXPECT_EQ(stepped.exitCode, 0) << stepped.err;
        EXPECT_EQ(support::outputOf(stepped.out).rfind("hi ", 0), 0U) << stepped.out;
        for (std::string const& note : support::notesOf(stepped.out)) {
            EXPECT_NE(note.rfind("steps left out", 0), 0U) << note;
        }
        EXPECT_NE(support::stepAt(support::stepsOf(stepped.out), "warns.cpp", 24, "main").line, 0)
            << stepped.out;
    }
}

// Each new of a file's own is counted, at its line, whichever compiler and C++ library build it,
// and whatever CXXFLAGS says: an optimising compiler may otherwise drop a new whose block is
// released again, as Clang does for every new of news.cpp and for libc++'s allocator, and GCC
// from -O1 on; -g0 would leave the marks without lines; and an optimised build for steps would
// have its variables optimised away. A compiler that is not installed is left out, and said so.
TEST(Learner, HasEveryNewOfItsOwnCounted)
{
    SKIP_UNDER_EMULATOR();
    support::Folder const folder("learner-news");
    std::string const source = std::string(DATA_DIR) + "/news.cpp";
    struct Case {
        char const* cxx;
        bool libcxx; // whether it builds with libc++, which must be installed
    };
    std::vector<Case> const cases = {
        {"g++", false},
        {"clang++", false},
        {"clang++ -stdlib=libc++", true},
    };
    std::vector<std::string> leftOut;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.cxx);
        std::string const compiler = std::string(c.cxx).substr(0, std::string(c.cxx).find(' '));
        std::string const path = harness::onPath(compiler);
        if (path.empty()) {
            leftOut.push_back(std::string(c.cxx) + " (" + compiler + " is not on the PATH)");
            continue;
        }
        std::string const without = c.libcxx ? support::withoutLibcxx() : "";
        if (!without.empty()) {
            leftOut.push_back(std::string(c.cxx) + " (" + without + ")");
            continue;
        }
        for (char const* flags : {"", "-O2", "-O3 -g0"}) {
            SCOPED_TRACE(std::string("CXXFLAGS=") + flags);
            std::vector<std::string> const env = {std::string("CXX=") + c.cxx,
                                                  std::string("CXXFLAGS=") + flags};
            auto const outcome = harness::run(
                EXPLAIN_PATH, "", explainOptions({"--json", source}, folder / "cache", env));
            EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
            Json const totals = support::lineOf(outcome.out, "end")["totals"];
            EXPECT_EQ(totals["allocations"].whole(), 3);
            EXPECT_EQ(totals["mostLive"].whole(), 3);
            EXPECT_EQ(totals["liveAtEnd"].whole(), 0);
            auto const marks = support::marksOf(outcome.out);
            EXPECT_TRUE(std::any_of(marks.begin(), marks.end(), [](auto const& mark) {
                return mark.event == "allocation" && mark.live == 1 &&
                       mark.where == "news.cpp:5 in main";
            })) << outcome.out;
            if (support::steppable()) {
                auto const stepped = harness::run(
                    EXPLAIN_PATH, "",
                    explainOptions({"--json", "--steps", source}, folder / "cache", env));
                EXPECT_EQ(stepped.exitCode, 0) << stepped.err;
                auto const steps = support::stepsOf(stepped.out);
                EXPECT_NE(support::stepAt(steps, "news.cpp", 8, "main").line, 0) << stepped.out;
                std::vector<std::string> said;
                for (auto const& step : steps) {
                    said.insert(said.end(), step.changes.begin(), step.changes.end());
                }
                EXPECT_THAT(said, ::testing::Contains(::testing::StartsWith("sum = 6")))
                    << stepped.out;
            }
        }
    }
    for (auto const& left : leftOut) {
        std::cout << "left out: " << left << "\n";
    }
    if (leftOut.size() == cases.size()) {
        GTEST_SKIP() << "none of the compilers is installed";
    }
}

// A program that an exception ends, which nothing catches, is said to be ended by it: by its type,
// its what() where it is a std::exception, and the line that threw it, which the C++ library
// leaves on the stack of its abort; its status is still that of SIGABRT.
TEST(Learner, SeesTheExceptionThatNothingCaught)
{
    SKIP_UNDER_EMULATOR();
    support::Folder const folder("learner-thrown");
    std::string const source = std::string(DATA_DIR) + "/thrown.cpp";
    struct Case {
        char const* how;
        char const* ended;  // how the ending begins
        char const* what;   // its what(), whole, or nullptr where the library's own is not pinned
        bool hasWhat;       // whether it has a what() at all
        char const* thrown; // the place of the throw
    };
    std::vector<Case> const cases = {
        {"at", "(it was ended by an uncaught std::out_of_range, what(): \"", nullptr, true,
         ", thrown at thrown.cpp:25 in main: return v.at(9);)\n"},
        {"runtime", "(it was ended by an uncaught std::runtime_error, what(): \"",
         "no file named data.txt", true,
         ", thrown at thrown.cpp:17 in main: throw std::runtime_error(\"no file named "
         "data.txt\");)\n"},
        {"int", "(it was ended by an uncaught int", nullptr, false,
         ", thrown at thrown.cpp:20 in main: throw 42;)\n"},
        {"struct", "(it was ended by an uncaught Unexpected", nullptr, false,
         ", thrown at thrown.cpp:23 in main: throw Unexpected{};)\n"},
    };
    // Built by the compiler that CXX names, else c++; and with libc++ too, where the suite is.
    std::vector<std::string> compilers = {""};
#ifdef LIBCXX_COMPILER
    compilers.emplace_back(LIBCXX_COMPILER);
#endif
    std::vector<std::pair<Case, std::string>> runs;
    for (std::string const& compiler : compilers) {
        for (auto const& c : cases) {
            runs.emplace_back(c, compiler);
        }
    }
    for (auto const& [c, compiler] : runs) {
        SCOPED_TRACE(std::string(c.how) + (compiler.empty() ? "" : ", built by " + compiler));
        std::vector<std::string> env;
        if (!compiler.empty()) {
            env.push_back("CXX=" + compiler);
        }
        auto const outcome = harness::run(
            EXPLAIN_PATH, "", explainOptions({source, "--", c.how}, folder / "cache", env));
        EXPECT_EQ(outcome.exitCode, 128 + SIGABRT) << outcome.err;
        EXPECT_THAT(outcome.out, HasSubstr("  | before the throw$\n"));
        std::size_t const at = outcome.out.find(c.ended);
        ASSERT_NE(at, std::string::npos) << outcome.out;
        std::string const ending = outcome.out.substr(at, outcome.out.find('\n', at) + 1 - at);
        EXPECT_EQ(ending.find("what()") != std::string::npos, c.hasWhat) << ending;
        if (c.what != nullptr) {
            EXPECT_THAT(ending, HasSubstr(std::string("what(): \"") + c.what + "\","));
        }
        EXPECT_THAT(ending, HasSubstr(c.thrown));
        EXPECT_THAT(outcome.out, Not(HasSubstr("signal 6")));
        EXPECT_THAT(outcome.err, HasSubstr("explain: thrown was ended by signal 6 ("));
    }
}

// A name that is none of the programs nor a source file, run where the folder has a program or a
// source file by that name, points to it: the error's line asks whether that was meant. A file
// that cannot be run, or a folder, is none to point to.
TEST(Learner, IsPointedToTheFileItMeant)
{
    support::Folder const folder("learner-meant");
    struct Case {
        char const* what;
        std::vector<std::string> files; // as ls -F shows them: "hw3*" executable, "hw3/" a folder
        char const* meant;              // the end of the error's line, or nullptr: the plain one
    };
    std::vector<Case> const cases = {
        {"nothing by that name", {}, nullptr},
        {"its source", {"hw3.cpp"}, "; did you mean hw3.cpp?"},
        {"its program", {"hw3*"}, "; did you mean ./hw3?"},
        {"both", {"hw3*", "hw3.cpp"}, "; did you mean ./hw3 or hw3.cpp?"},
        {"a file that cannot be run", {"hw3"}, nullptr},
        {"a folder", {"hw3/"}, nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::path const here = folder / c.what;
        std::filesystem::create_directories(here);
        for (std::string const& file : c.files) {
            std::string const path = here / file.substr(0, file.find_first_of("*/"));
            if (file.back() == '/') {
                std::filesystem::create_directories(path);
                continue;
            }
            std::ofstream(path) << "int main() {}\n";
            if (file.back() == '*') {
                std::filesystem::permissions(path, std::filesystem::perms::owner_all);
            }
        }
        // explain looks in its current folder, which it gets from the test's.
        std::filesystem::path const was = std::filesystem::current_path();
        std::filesystem::current_path(here);
        Options options;
        options.args = {"hw3"};
        auto const outcome = harness::run(EXPLAIN_PATH, "", options);
        std::filesystem::current_path(was);
        EXPECT_EQ(outcome.exitCode, 2);
        std::string const line = outcome.err.substr(0, outcome.err.find('\n'));
        if (c.meant != nullptr) {
            EXPECT_EQ(line,
                      "explain: 'hw3' is neither a program of this project nor a source file" +
                          std::string(c.meant));
        } else {
            EXPECT_THAT(line,
                        HasSubstr("a program built elsewhere is named by its path, as ./hw3"));
            EXPECT_THAT(line, Not(HasSubstr("did you mean")));
        }
    }
}

} // namespace
