// A program of one's own: a source file, built with the probe for the standard asked and by the
// compiler that CXX names, files with odd names, a program's own operator new, and a program
// built elsewhere with the probe loaded into it alone.
#include "explaining.h"

#include <algorithm>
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

// The probe loaded into a program built elsewhere is the program's alone: the program's
// environment holds neither LD_PRELOAD nor a variable of the probe's, as when it is run by hand,
// so a program that it starts through the shell loads no probe, and each write is told apart as
// the program's own or the other program's.
TEST(Explain, LoadsTheProbeIntoTheProgramAlone)
{
    SKIP_UNDER_EMULATOR();
    if (!PRELOAD_PROBE) {
        GTEST_SKIP() << "this build cannot load the probe into a program built elsewhere";
    }
    // After --, or named by its path alone.
    for (std::vector<std::string> const& args :
         {std::vector<std::string>{"--", "/usr/bin/env"}, {"/usr/bin/env"}}) {
        auto const env = harness::run(EXPLAIN_PATH, "", explainOptions(args));
        EXPECT_EQ(env.exitCode, 0) << env.err;
        EXPECT_THAT(env.out, HasSubstr("  | PATH="));
        EXPECT_THAT(env.out, Not(HasSubstr("LD_PRELOAD")));
        EXPECT_THAT(env.out, Not(HasSubstr("ALLOC_PROBE_")));
    }

    auto const started =
        harness::run(EXPLAIN_PATH, "", explainOptions({"--json", "--", STARTED_PLAIN_PATH}));
    EXPECT_EQ(started.err, "");
    auto const writes = support::ofEvent(support::marksOf(started.out), "write");
    ASSERT_EQ(writes.size(), 4U) << started.out;
    for (std::size_t w = 0; w < writes.size(); ++w) {
        bool const other = writes[w].cause == "by another program that it started";
        EXPECT_EQ(other, w == 2) << writes[w].said << ", " << writes[w].cause;
    }
}

// A program built elsewhere, a learner's multi-file exercise say, with the probe loaded into it:
// explained as the four are, its lines where it has debug information, and said once where it
// has none; a statically linked one cannot take the probe, and explain says what will do.
TEST(Explain, ExplainsAProgramBuiltElsewhere)
{
    SKIP_UNDER_EMULATOR();
    if (!PRELOAD_PROBE) {
        GTEST_SKIP() << "this build cannot load the probe into a program built elsewhere";
    }
    // With its debug information, it is explained as a file of one's own is (above).
    auto const bare = harness::run(EXPLAIN_PATH, "", explainOptions({"--", VECTOR_BARE_PATH}));
    EXPECT_EQ(bare.exitCode, 0);
    EXPECT_THAT(bare.out,
                HasSubstr("\n(source lines left out: vector_bare has no debug information "
                          "(build it with -g))\n"));

    auto const linked = harness::run(EXPLAIN_PATH, "", explainOptions({"--", VECTOR_STATIC_PATH}));
    support::expectFailure(linked, {"",
                                    std::string("explain: ") + VECTOR_STATIC_PATH +
                                        " is statically linked, so the probe cannot be loaded "
                                        "into it: explain its source with explain FILE.cpp, or "
                                        "link it with the probe\n",
                                    1});
}

} // namespace
