// A program of one's own: a source file, built with the probe for the standard asked and by the
// compiler that CXX names, files with odd names or of odd kinds, and a program whose name holds
// brackets, a quote or a blank.
#include "explaining.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using explaining::explainOptions;
using harness::Options;
using harness::Source;

// A vector that grows by doubling takes a block of 1, 2, 4 and 8 elements for 5, each at the line
// of push_back, however the program comes: a file of one's own, built and explained with its
// arguments, or with its standard input closed, which it does not read, and a program built
// elsewhere with the probe loaded into it.
TEST(Explain, ExplainsAProgramOfOnesOwn)
{
    SKIP_UNDER_EMULATOR();
    std::string const vector = std::string(DATA_DIR) + "/vector.cpp";
    struct Case {
        char const* what;
        std::vector<std::string> args;
        char const* row;
        Source source = Source::Pipe;
        bool elsewhere = false; // built elsewhere, for the probe to be loaded into
    };
    std::vector<Case> const cases = {
        {"a file of one's own, with two arguments",
         {vector, "--", "a", "b"},
         "5 elements, 2 arguments\n"},
        {"a file of one's own, its standard input closed",
         {vector},
         "5 elements, 0 arguments\n",
         Source::Closed},
        {"built elsewhere, with two arguments",
         {"--", VECTOR_PLAIN_PATH, "a", "b"},
         "5 elements, 2 arguments\n",
         Source::Pipe,
         true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.elsewhere && !PRELOAD_PROBE) {
            continue; // this build cannot load the probe into a program built elsewhere
        }
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--json");
        Options options = explainOptions(args);
        options.source = c.source;
        auto const outcome = harness::run(EXPLAIN_PATH, "", options);
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_THAT(support::outputOf(outcome.out), HasSubstr(c.row));
        Json const totals = support::lineOf(outcome.out, "end")["totals"];
        EXPECT_EQ(totals["bytes"].whole(), 24);
        EXPECT_EQ(totals["writes"].whole(), 1);
        EXPECT_EQ(totals["allocations"].whole(), 4);
        EXPECT_EQ(totals["mostLive"].whole(), 2);
        EXPECT_EQ(totals["liveAtEnd"].whole(), 0);
        auto const allocations = support::ofEvent(support::marksOf(outcome.out), "allocation");
        EXPECT_EQ(allocations.size(), 4U) << outcome.out;
        for (support::MarkSeen const& allocation : allocations) {
            EXPECT_EQ(allocation.count, 1);
            EXPECT_EQ(allocation.cause, "std::vector push_back");
            EXPECT_EQ(allocation.where, "vector.cpp:10 in main");
        }
    }
}

// CXX names the compiler that builds a file, split on blanks as a shell splits it; empty or
// blanks only, it is as if unset, and c++ builds it. One that finds no room is said to.
TEST(Explain, BuildsAFileWithTheCompilerThatCxxNames)
{
    SKIP_UNDER_EMULATOR();
    char const* const cxx = std::getenv("CXX");
    std::string const own = cxx != nullptr && *cxx != '\0' ? cxx : "c++";
    support::Folder const folder("explain-cxx");
    std::string const full = folder.write(
        "full-c++",
        "#!/bin/sh\necho 'ld: final link failed: No space left on device' >&2\nexit 1\n");
    ASSERT_EQ(chmod(full.c_str(), 0700), 0);
    struct Case {
        std::string cxx;
        std::string err;
        int exitCode;
    };
    std::vector<Case> const cases = {
        {"", "", 0},
        {"   ", "", 0},
        {" \t\n ", "", 0},
        {" " + own + "  -Wall ", "", 0},
        {"no-such-c++ -O2",
         "explain: the compiler no-such-c++ is not on the PATH (set CXX to another)\n", 1},
        // A compiler that finds no room on the disk: no fault of the file's.
        {full,
         "ld: final link failed: No space left on device\nexplain: " + full +
             " found no room on the disk to build in\n",
         1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE("CXX='" + c.cxx + "'");
        Options options = explainOptions({std::string(DATA_DIR) + "/vector.cpp"});
        options.env = {"CXX=" + c.cxx};
        auto const outcome = harness::run(EXPLAIN_PATH, "", options);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        if (c.exitCode == 0) {
            EXPECT_THAT(outcome.out, HasSubstr("  | 5 elements, 0 arguments$\n"));
        }
    }
}

// A file is built as C++17 unless --std asks for another standard; one that does not compile
// says so.
TEST(Explain, BuildsAFileForTheStandardAsked)
{
    SKIP_UNDER_EMULATOR();
    std::string const source = std::string(DATA_DIR) + "/newer.cpp";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    for (auto const& c : std::vector<Case>{{{source}, 1}, {{"--std=c++20", source}, 0}}) {
        SCOPED_TRACE(c.args.front());
        auto const built = harness::run(EXPLAIN_PATH, "", explainOptions(c.args));
        EXPECT_EQ(built.exitCode, c.exitCode) << built.err;
        std::string const failed = "explain: " + source + " did not compile\n";
        bool const saysSo =
            built.err.size() > failed.size() &&
            built.err.compare(built.err.size() - failed.size(), failed.size(), failed) == 0;
        EXPECT_EQ(saysSo, c.exitCode != 0) << built.err;
    }
}

// Files with odd names or of odd kinds: a name that begins with '-' is built as a file, a name
// that is one of explain's own files' builds beside them, and a folder or a FIFO that bears a
// source file's name is refused at once, named for what it is.
TEST(Explain, BuildsOrRefusesOddFilesForWhatTheyAre)
{
    SKIP_UNDER_EMULATOR();
    support::Folder const folder("explain-odd");
    std::string const hello = "#include <iostream>\nint main() { std::cout << \"odd\" << "
                              "std::endl; }\n";
    for (char const* name : {"-leading.cpp", "probe.o.cpp", "deps.cpp", "..cpp", "line\nend.cpp",
                             "<b>\x1b[31m.cpp", "\u00fcbung.cpp"}) {
        std::ofstream(folder / name) << hello;
    }
    // And output that a view shows in part as it is: a character in UTF-8, and a control byte,
    // which no view shows as it is.
    std::ofstream(folder / "bytes.cpp")
        << "#include <iostream>\nint main() { std::cout << \"caf\\xc3\\xa9\\a\" << "
           "std::endl; }\n";
    std::filesystem::create_directory(folder / "folder.cpp");
    ASSERT_EQ(mkfifo((folder / "fifo.cpp").c_str(), 0600), 0);
    struct Case {
        char const* name;
        int exitCode;
        std::string said; // on standard output, or standard error whole
        bool markdown = false;
    };
    // A name's control bytes never reach a terminal raw, nor its < a page as HTML, and a line end
    // in it breaks no report.
    std::string const odd = "<b>\x1b[31m.cpp";
    std::vector<Case> const cases = {
        {"-leading.cpp", 0, "  | odd$\n"},
        {"probe.o.cpp", 0, "  | odd$\n"},
        {"deps.cpp", 0, "  | odd$\n"},
        // A name whose stem is "." is no folder's.
        {"..cpp", 0, "explain ..cpp: output in | rows"},
        {"line\nend.cpp", 0, "explain line\\nend: output in | rows"},
        {odd.c_str(), 0, "explain <b>\\x1b[31m: output in | rows"},
        {odd.c_str(), 0, "## explain &lt;b>\\x1b[31m\n", true},
        // A name in UTF-8 is shown as it is, as text.
        {"\u00fcbung.cpp", 0, "explain \u00fcbung: output in | rows"},
        {"\u00fcbung.cpp", 0, "## explain \u00fcbung\n", true},
        {"bytes.cpp", 0, "  | caf\xc3\xa9\\x07$\n"},
        {"bytes.cpp", 0, "```text\ncaf\xc3\xa9\\x07\n```\n", true},
        {"folder.cpp", 1, "explain: folder.cpp is a folder, not a source file\n"},
        {"fifo.cpp", 1, "explain: fifo.cpp is not a regular file, and so no source file\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Run from the folder, so that the name reaches explain as it is.
        Options options;
        options.args = {"-c", R"(cd "$1" && shift && exec "$@")", "sh", folder / ""};
        options.args.insert(options.args.end(), {EXPLAIN_PATH, "--timeout", "30"});
        if (c.markdown) {
            options.args.emplace_back("--markdown");
        }
        options.args.emplace_back(c.name);
        options.timeLimit = std::chrono::seconds(60);
        auto const outcome = harness::run("/bin/sh", "", options);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        if (c.exitCode == 0) {
            EXPECT_THAT(outcome.out, HasSubstr(c.said));
            EXPECT_THAT(outcome.out, Not(HasSubstr("\x1b")));
        } else {
            EXPECT_EQ(outcome.err, c.said);
        }
    }
}

// A program whose name holds brackets, a quote or a blank has the causes and lines of its writes
// however its calls are seen: caught by the probe, or, where its addresses are fixed, traced by
// strace, whose frames name the program's path.
TEST(Explain, NamesTheLinesOfAProgramWhateverItsName)
{
    SKIP_UNDER_EMULATOR();
    if (!explaining::seesStacks()) {
        GTEST_SKIP() << "no stacks here, so no lines";
    }
    support::Folder const folder("explain-named");
    std::string const hello = "#include <iostream>\n"
                              "int main() { std::cout << \"named\" << std::endl; }\n";
    for (bool const fixed : {false, true}) {
        if (fixed && !explaining::fixedAddressesAllowed()) {
            continue;
        }
        for (std::string const name :
             {"a (b).cpp", "x).cpp", "(y.cpp", "it's.cpp", "two words.cpp"}) {
            SCOPED_TRACE(name + (fixed ? ", addresses fixed" : ""));
            std::ofstream(folder / name) << hello;
            Options options;
            options.args = {"-c", R"(cd "$1" && shift && exec "$@")", "sh", folder / ""};
            if (fixed) {
                options.args.insert(options.args.end(), {"/usr/bin/setarch", "-R"});
            }
            options.args.insert(options.args.end(), {EXPLAIN_PATH, "--json", name});
            options.timeLimit = std::chrono::seconds(60);
            auto const outcome = harness::run("/bin/sh", "", options);
            EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
            auto const writes = support::ofEvent(support::marksOf(outcome.out), "write");
            ASSERT_EQ(writes.size(), 1U) << outcome.out;
            EXPECT_EQ(writes.front().cause, "std::endl");
            EXPECT_EQ(writes.front().where, name + ":2 in main");
        }
    }
}

} // namespace
