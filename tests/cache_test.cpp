// The build that explain's cache keeps of a learner's file is served only while it is what the
// compile would make now: a change to any header that the file reads, whatever its name, or to
// what an #include or __has_include of it would find, in any folder that the compiler looks in,
// or to a variable that the compiler reads, builds it anew.
#include "support.h"

#include <algorithm>
#include <chrono>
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

// Makes a change to a case's world, in its folder `root`: "path=N" writes the header that
// defines V as N, "path/" makes a folder, "path=" removes the file, and "$NAME=value" sets a
// variable for explain's runs from then on, with each "{}" in it the folder.
void change(std::string const& root, std::string const& what, std::vector<std::string>& env)
{
    std::size_t const equals = what.find('=');
    if (what.front() == '$') {
        std::string variable = what.substr(1);
        for (std::size_t at = variable.find("{}"); at != std::string::npos;
             at = variable.find("{}", at)) {
            variable.replace(at, 2, root);
        }
        std::string const name = variable.substr(0, variable.find('=') + 1);
        env.erase(std::remove_if(env.begin(), env.end(),
                                 [&](std::string const& set) { return set.rfind(name, 0) == 0; }),
                  env.end());
        env.push_back(variable);
        return;
    }
    std::filesystem::path const path = std::filesystem::path(root) / what.substr(0, equals);
    if (equals == std::string::npos) {
        std::filesystem::create_directories(path);
    } else if (equals + 1 == what.size()) {
        std::filesystem::remove(path);
    } else {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "#define V " << what.substr(equals + 1) << "\n";
    }
}

// A case for each compiler whose dependency file and search path explain reads.
class Cache : public ::testing::TestWithParam<char const*> {};

// Each way that a kept build could go stale, as a change between two runs of the same file,
// whose second run shows the header's value that the change makes.
TEST_P(Cache, NeverServesABuildThatItsInputsNoLongerMake)
{
    SKIP_UNDER_EMULATOR();
    std::string const compiler = GetParam();
    if (harness::onPath(compiler).empty()) {
        GTEST_SKIP() << compiler << " is not on the PATH";
    }
    support::Folder const folder("cache-stale-" + compiler);
    struct Case {
        char const* what;
        std::string header; // as the file names it to __has_include and #include
        std::vector<std::string> before;
        std::vector<std::string> after; // the changes between the two runs
        int first;
        int then;
    };
    std::vector<Case> const cases = {
        {"named with $", "\"my$head.h\"", {"src/my$head.h=1"}, {"src/my$head.h=2"}, 1, 2},
        {"named with a backslash", R"("a\b.h")", {R"(src/a\b.h=1)"}, {R"(src/a\b.h=2)"}, 1, 2},
        {"named with a blank", "\"a b.h\"", {"src/a b.h=1"}, {"src/a b.h=2"}, 1, 2},
        {"named with #", "\"a#b.h\"", {"src/a#b.h=1"}, {"src/a#b.h=2"}, 1, 2},
        {"made beside the file", "\"e.h\"", {}, {"src/e.h=7"}, 0, 7},
        {"removed", "\"e.h\"", {"src/e.h=7"}, {"src/e.h="}, 7, 0},
        {"made in a folder beside the file", "\"sub/e.h\"", {"src/sub/"}, {"src/sub/e.h=7"}, 0, 7},
        {"made in a folder of -I", "<e.h>", {"inc/", "$CXXFLAGS=-I{}/inc"}, {"inc/e.h=8"}, 0, 8},
        {"made with its folder of -I", "<e.h>", {"$CXXFLAGS=-I{}/inc"}, {"inc/e.h=8"}, 0, 8},
        {"made in a folder of CPATH", "<e.h>", {"inc/", "$CPATH={}/inc"}, {"inc/e.h=8"}, 0, 8},
        {"made in CPLUS_INCLUDE_PATH", "<e.h>", {"$CPLUS_INCLUDE_PATH={}/i"}, {"i/e.h=8"}, 0, 8},
        {"made before -I's", "\"e.h\"", {"i/e.h=8", "$CXXFLAGS=-I{}/i"}, {"src/e.h=9"}, 8, 9},
        {"named by a macro", "NAMED", {"$CXXFLAGS=-DNAMED=\"e.h\""}, {"src/e.h=7"}, 0, 7},
        {"of another CPATH", "<e.h>", {"a/e.h=1", "b/e.h=2", "$CPATH={}/a"}, {"$CPATH={}/b"}, 1, 2},
    };
    int row = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string("a header ") + c.what);
        std::string const root = folder / std::to_string(++row);
        std::vector<std::string> env = {"CXX=" + compiler, "XDG_CACHE_HOME=" + folder / "cache"};
        for (std::string const& what : c.before) {
            change(root, what, env);
        }
        std::filesystem::create_directories(root + "/src");
        std::ofstream(root + "/src/shows.cpp")
            << "#include <cstdio>\n#if __has_include(" << c.header << ")\n#include " << c.header
            << "\n#endif\n#ifndef V\n#define V 0\n#endif\n"
            << "int main() { std::printf(\"%d\\n\", V); }\n";
        auto const run = [&](int shown) {
            harness::Options options;
            options.args = {root + "/src/shows.cpp"};
            options.env = env;
            options.timeLimit = std::chrono::minutes(2);
            auto const outcome = harness::run(EXPLAIN_PATH, "", options);
            EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
            EXPECT_THAT(outcome.out, HasSubstr("\n  | " + std::to_string(shown) + "$\n"));
        };
        run(c.first);
        for (std::string const& what : c.after) {
            change(root, what, env);
        }
        run(c.then);
    }
}

INSTANTIATE_TEST_SUITE_P(EachCompiler, Cache, ::testing::Values("g++", "clang++"),
                         [](auto const& named) {
                             return std::string(named.param) == "g++" ? "Gcc" : "Clang";
                         });

} // namespace
