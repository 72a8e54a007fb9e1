// explain's standard input as a program gets it: a file, a device or a directory as it is, as in
// a plain run, which the program reads and seeks itself and leaves where it stops, so that what
// explain's caller reads next is what it would read after a plain run.
#include "support.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using harness::Options;
using harness::Source;

// A descriptor open on `path` at `offset`, which closes itself.
harness::Fd openedAt(std::string const& path, off_t offset)
{
    harness::Fd fd = harness::owned(open(path.c_str(), O_RDONLY | O_CLOEXEC), "open");
    EXPECT_EQ(lseek(fd.get(), offset, SEEK_SET), offset);
    return fd;
}

// A run of `program` with `input` as its standard input itself, as a shell gives it.
harness::Outcome runGiven(std::string const& program, std::vector<std::string> args,
                          harness::Fd const& input)
{
    Options options;
    options.args = std::move(args);
    options.source = Source::Given;
    options.inputFrom = input.get();
    options.timeLimit = std::chrono::minutes(1);
    return harness::run(program, "", options);
}

// maxthree explained reads what a plain run reads, from where its caller's offset stands, and
// leaves the offset where a plain run leaves it, with the program's own errors and status, for a
// file that holds more than it reads, one read from within, an empty one and a directory.
TEST(Input, IsTheFileThatAPlainRunReads)
{
    auto const& maxthree = support::program("maxthree");
    support::Folder const folder("input-file");
    struct Case {
        char const* what;
        std::string path;
        off_t offset;
    };
    std::vector<Case> const cases = {
        {"more than it reads",
         folder.write("more", maxthree.inputText() + std::string(200000, 'y')), 0},
        {"from within", folder.write("within", "skipped\n" + maxthree.inputText() + "rest\n"), 8},
        {"empty", folder.write("empty", ""), 0},
        {"a directory", "/", 0},
        {"/dev/null", "/dev/null", 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        harness::Fd const plainInput = openedAt(c.path, c.offset);
        harness::Outcome const plain = runGiven(maxthree.path, {}, plainInput);
        harness::Fd const explainInput = openedAt(c.path, c.offset);
        harness::Outcome const explained = runGiven(EXPLAIN_PATH, {"maxthree"}, explainInput);
        EXPECT_EQ(lseek(explainInput.get(), 0, SEEK_CUR), lseek(plainInput.get(), 0, SEEK_CUR));
        EXPECT_EQ(explained.err, plain.err);
        EXPECT_EQ(explained.exitCode, plain.exitCode);
        EXPECT_THAT(explained.out, HasSubstr("\n" + std::to_string(plain.out.size()) + " bytes, "));
    }
    // The offset is the caller's: a read from where it was left goes on from there.
    harness::Fd const input = openedAt(cases[0].path, 0);
    runGiven(EXPLAIN_PATH, {"maxthree"}, input);
    off_t const left = lseek(input.get(), 0, SEEK_CUR);
    char next = 0;
    ASSERT_EQ(read(input.get(), &next, 1), 1);
    EXPECT_EQ(next,
              (maxthree.inputText() + std::string(200000, 'y')).at(static_cast<std::size_t>(left)));
}

// A later run gets what the first run got: the second of a comparison, and the run under gdb
// for the steps, which starts from the file's start or, where the input began further on, is
// left out, and said so.
TEST(Input, IsTheSameForEveryRun)
{
    auto const& maxthree = support::program("maxthree");
    support::Folder const folder("input-again");
    std::string const path = folder.write("input", "x\n" + maxthree.inputText());
    harness::Fd const compared = openedAt(path, 2);
    auto const comparison = runGiven(EXPLAIN_PATH, {"--compare", "maxthree", "maxthree"}, compared);
    EXPECT_EQ(comparison.exitCode, 0) << comparison.err;
    EXPECT_THAT(comparison.out, HasSubstr("\nboth: 183 bytes, 6 writes, "));
    if (!support::steppable()) {
        GTEST_SKIP() << "gdb steps only a native run, and only where it is on the PATH";
    }
    std::string const fromStart = folder.write("start", maxthree.inputText());
    struct Case {
        std::string path;
        off_t offset;
    };
    for (Case const& c : {Case{fromStart, 0}, Case{path, 2}}) {
        SCOPED_TRACE(c.offset);
        harness::Fd const input = openedAt(c.path, c.offset);
        auto const outcome = runGiven(EXPLAIN_PATH, {"--json", "--steps", "maxthree"}, input);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        Json const totals = support::lineOf(outcome.out, "end")["totals"];
        EXPECT_EQ(totals["bytes"].whole(), 183);
        EXPECT_EQ(totals["writes"].whole(), 6);
        std::vector<std::string> const notes = support::notesOf(outcome.out);
        EXPECT_EQ(std::count(notes.begin(), notes.end(),
                             "steps left out: the input starts 2 bytes into its file, where the "
                             "run under gdb cannot start it"),
                  c.offset == 0 ? 0 : 1);
        auto const steps = support::stepsOf(outcome.out);
        EXPECT_EQ(std::any_of(steps.begin(), steps.end(),
                              [](auto const& step) {
                                  return std::filesystem::path(step.file).filename() ==
                                         "maxthree.cpp";
                              }),
                  c.offset == 0);
        EXPECT_EQ(steps.empty(), c.offset != 0);
    }
}

// A file of one's own may seek its input, which it can only where it gets the file itself.
TEST(Input, CanBeSeekedByTheProgram)
{
    SKIP_UNDER_EMULATOR();
    support::Folder const folder("input-seek");
    std::string const path = folder.write("lines", "hello\nworld\n");
    struct Case {
        off_t offset;
        char const* first;
    };
    for (Case const c : {Case{0, "hello"}, Case{6, "world"}}) {
        SCOPED_TRACE(c.offset);
        harness::Fd const input = openedAt(path, c.offset);
        auto const outcome = runGiven(EXPLAIN_PATH, {std::string(DATA_DIR) + "/seeks.cpp"}, input);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_THAT(outcome.out,
                    HasSubstr("  | first: " + std::string(c.first) + "$\n  | again: hello$\n"));
    }
}

// A shell's loop over a list explains every file on it: explain leaves the rest of the list to
// the loop.
TEST(Input, LeavesTheRestToTheCaller)
{
    SKIP_UNDER_EMULATOR();
    support::Folder const folder("input-list");
    std::string const list = folder.write("list", std::string(DATA_DIR) + "/readsnone.cpp\n" +
                                                      DATA_DIR + "/greeting.cpp\n");
    harness::Fd const input = openedAt(list, 0);
    Options options;
    options.args = {"-c", R"(while read -r f; do "$0" "$f" || exit; done)", EXPLAIN_PATH};
    options.source = Source::Given;
    options.inputFrom = input.get();
    options.native = true;
    options.timeLimit = std::chrono::minutes(2);
    auto const outcome = harness::run("/bin/sh", "", options);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr("explain readsnone: "));
    EXPECT_THAT(outcome.out, HasSubstr("explain greeting: "));
}

// At a terminal, what to type is asked for once the program begins to read, and never for a
// program that reads nothing.
TEST(Input, IsAskedForOnceTheProgramReads)
{
    if (!support::callsCanBeCaught()) {
        GTEST_SKIP() << "the probe tells a read as it begins where it catches the calls";
    }
    struct Case {
        char const* file;
        char const* typed;
        std::string err;
    };
    for (Case const& c : {Case{"readsnone.cpp", "", ""},
                          Case{"prompt.cpp", "21\n",
                               "explain: prompt gets what is typed here; then press Ctrl-D\n"}}) {
        SCOPED_TRACE(c.file);
        Options options;
        options.args = {std::string(DATA_DIR) + "/" + c.file};
        options.source = Source::Terminal;
        options.timeLimit = std::chrono::minutes(1);
        auto const outcome = harness::run(EXPLAIN_PATH, c.typed, options);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.exitCode, 0);
    }
}

// Typed at a terminal, with explain's output on one too, a program runs as by hand: each prompt
// shows before anything is typed, the time that it waits for what is typed is not counted against
// its time limit, one that reads nothing asks for nothing, and once it has ended, a line of
// explain's own ends the live run and the view follows, with every prompt, read and mark; a
// comparison's second run is given what was typed for the first, not shown live, and said so; an
// endless loop's steps are shown up to where its run was cut.
TEST(Input, RunsLiveWhereTyped)
{
    if (harness::emulated() || !support::callsCanBeCaught()) {
        GTEST_SKIP() << "the time that a program waits for input is told by its calls, natively";
    }
    using std::chrono::milliseconds;
    struct Exchange {
        char const* prompt; // what shows before anything is typed
        milliseconds pause; // how long the student takes to answer
        char const* typed;
    };
    struct Case {
        char const* what;
        std::vector<std::string> args;
        std::vector<Exchange> exchanges;
        std::vector<std::string> live; // shown as it ran, before explain's line that ends it
        std::vector<std::string> view; // shown after that line
        char const* err;               // what explain's standard error starts with
        int exitCode;
        bool steps;
    };
    std::string const data = std::string(DATA_DIR) + "/";
    std::vector<Case> const cases = {
        {"prompts and answers",
         {"maxthree"},
         {{"Input three integer values: ", milliseconds{0}, "12 -5 7\n"},
          {"Input three double values: ", milliseconds{0}, "2.5 1e7 0.75\n"},
          {"Input three characters: ", milliseconds{0}, "a Z m\n"}},
         {"The maximum character value is: m\n"},
         {"  | Input three integer values: \\\n  @ byte 28: write 1 of 6, 28 bytes, ",
          "  @ byte 28: read 1 of 3, 8 bytes\n", "  | Input three double values: \\\n",
          "  @ byte 89: read 2 of 3, 13 bytes\n", "  | Input three characters: \\\n",
          "  @ byte 149: read 3 of 3, 6 bytes\n", "  | The maximum character value is: m$\n",
          "\n183 bytes, 6 writes, 3 reads, "},
         "",
         0,
         false},
        {"an answer after twice the time limit",
         {"--timeout", "1", "maxthree"},
         {{"Input three integer values: ", milliseconds{2000}, "12 -5 7\n"},
          {"Input three double values: ", milliseconds{0}, "2.5 1e7 0.75\n"},
          {"Input three characters: ", milliseconds{0}, "a Z m\n"}},
         {"The maximum character value is: m\n"},
         {"  | The maximum character value is: m$\n", "\n183 bytes, 6 writes, 3 reads, "},
         "",
         0,
         false},
        {"a comparison, whose second run is given what was typed for the first",
         {"--compare", "maxthree", "maxthree"},
         {{"Input three integer values: ", milliseconds{0}, "12 -5 7\n"},
          {"Input three double values: ", milliseconds{0}, "2.5 1e7 0.75\n"},
          {"Input three characters: ", milliseconds{0}, "a Z m\n"}},
         {"The maximum character value is: m\n"},
         {"\n(maxthree: given what was typed for maxthree, from explain's copy of it; not shown as "
          "it ran)\n",
          "  | Input three characters: The maximum character value is: m$\n",
          "\n- maxthree: 183 bytes, 6 writes, 3 reads, ",
          "\n+ maxthree: 183 bytes, 6 writes, 1 read, "},
         "",
         0,
         false},
        {"a program that reads nothing",
         {data + "readsnone.cpp"},
         {},
         {"not a byte read\n"},
         {"  | not a byte read$\n", "\n16 bytes, 1 write, "},
         "",
         0,
         false},
        {"an endless loop, stepped",
         {"--steps", "--timeout", "1", data + "spins.cpp"},
         {},
         {},
         {"\n(steps cut after the first ", "\n  > spins.cpp:7 in main: sum += i;\n",
          "(it did not end within 1 second"},
         "explain: spins did not end within 1 second",
         1,
         true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.steps && harness::onPath("gdb").empty()) {
            continue; // gdb is not on the PATH
        }
        Options options;
        options.args = c.args;
        options.env = {"NO_COLOR=1"};
        options.source = Source::Terminal;
        options.sink = harness::Sink::Terminal;
        options.terminalWhole = true;
        options.timeLimit = std::chrono::minutes(1);
        harness::Child child(EXPLAIN_PATH, options);
        std::string live;
        for (Exchange const& exchange : c.exchanges) {
            live += child.readUntil(exchange.prompt);
            ASSERT_THAT(live, EndsWith(exchange.prompt)) << "nothing typed yet";
            std::this_thread::sleep_for(exchange.pause);
            child.send(exchange.typed);
        }
        auto const outcome = child.finish();
        std::string const out = live + outcome.out;
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_THAT(outcome.err, StartsWith(c.err));
        EXPECT_EQ(outcome.err.find("Ctrl-D"), std::string::npos);
        // explain's line that ends the live run starts a line, as explain's own lines do.
        std::size_t const ended = ("\n" + out).find("\nexplain: ");
        ASSERT_NE(ended, std::string::npos) << out;
        std::string const before = out.substr(0, ended);
        std::string const after = out.substr(out.find('\n', ended));
        for (std::string const& shown : c.live) {
            EXPECT_THAT(before, HasSubstr(shown));
        }
        for (std::string const& shown : c.view) {
            EXPECT_THAT(after, HasSubstr(shown));
        }
        // Only one run is typed for and shown live, even where two are run.
        EXPECT_EQ(after.find("\nexplain: "), std::string::npos) << after;
    }
}

} // namespace
