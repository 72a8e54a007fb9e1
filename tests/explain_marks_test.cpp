// explain's marks: each write, read, allocation and release at the byte of the transcript where
// it happened, with its cause and source line, as the pinned views hold them; dimmed on a
// terminal; each prompt flushed by the read after it; each cause of a write told by the call that
// made it; and output and source in UTF-8 shown as text.
#include "explaining.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

using explaining::Alone;
using explaining::explainOptions;
using explaining::explainWithFixedAddresses;
using explaining::fixedAddressesAllowed;
using explaining::pinnedView;
using explaining::seesStacks;
using harness::Options;
using harness::Sink;
using harness::Source;

// The marks fall at the bytes where the run made its writes, copies and releases; whatever
// explain's own standard input and environment, a program that reads nothing is the same, and
// the probe's variables that explain is given never reach the run that it measures. Without
// addr2line, the calls that the probe catches come without causes and lines. Where the probe
// cannot catch them, strace traces them to the same marks; without strace as well, the same
// marks come from two runs.
TEST(Explain, MarksEachWriteAndAllocationWhereItHappened)
{
    struct Case {
        std::vector<std::string> args;
        char const* expected;
        Source source;
        std::vector<std::string> env;
        bool fixedAddresses = false;
    };
    std::vector<std::string> const noTools = {"PATH=/nonexistent"};
    std::vector<Case> const cases = {
        {{"keyorder"}, "keyorder", Source::Pipe, {}},
        {{"squarecall"}, "squarecall", Source::Pipe, {}},
        {{"--terminal", "squarecall"}, "squarecall.terminal", Source::Pipe, {}},
        {{"keyorder"}, "keyorder", Source::Directory, {}},
        {{"keyorder"},
         "keyorder",
         Source::Pipe,
         {"ALLOC_PROBE_FD=1", "ALLOC_PROBE_FAIL=3", "MALLOC_FAIL_FROM=1"}},
        {{"keyorder"}, "keyorder", Source::Pipe, noTools},
        {{"squarecall"}, "squarecall", Source::Pipe, noTools},
        {{"keyorder"}, "keyorder", Source::Pipe, {}, true},
        {{"--terminal", "squarecall"}, "squarecall.terminal", Source::Pipe, {}, true},
        {{"squarecall"}, "squarecall", Source::Pipe, noTools, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE("explain " + c.args.back() + " (" + c.expected + ")" +
                     (c.source == Source::Directory ? ", standard input unreadable" : "") +
                     (c.env.empty() ? "" : ", with " + c.env.front()) +
                     (c.fixedAddresses ? ", addresses fixed" : ""));
        if (c.fixedAddresses && !fixedAddressesAllowed()) {
            continue;
        }
        Options options = explainOptions(c.args);
        options.source = c.source;
        options.env = c.env;
        auto outcome = c.fixedAddresses ? explainWithFixedAddresses(options)
                                        : harness::run(EXPLAIN_PATH, "", options);
        bool const tools = c.env != noTools;
        if (!seesStacks() || !tools) { // the line that says so, once
            bool const caught = seesStacks() && !c.fixedAddresses && support::callsCanBeCaught();
            std::string const leftOut =
                tools    ? "\n(causes and source lines of writes and reads left out: "
                : caught ? "\n(causes and source lines left out: addr2line is not on the PATH"
                         : "\n(reads, causes and source lines left out: strace is not on the PATH";
            std::size_t const at = outcome.out.find(leftOut);
            ASSERT_NE(at, std::string::npos) << outcome.out;
            outcome.out.erase(at + 1, outcome.out.find('\n', at + 1) - at);
        }
        // Without the calls' stacks, the allocations still have the probe's.
        std::string const expected = pinnedView(c.expected, tools);
        support::expectSuccess(outcome,
                               seesStacks() ? expected : lessons::withoutReasons(expected, true));
    }
}

// On a terminal the marks are dimmed, unless NO_COLOR is set to anything but nothing.
TEST(Explain, DimsTheMarksOnATerminalUnlessNoColor)
{
    struct Case {
        char const* env;
        bool dimmed;
    };
    std::vector<Case> const cases = {
        {"TERM=dumb", true}, {"NO_COLOR=", true}, {"NO_COLOR=1", false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.env);
        Options options = explainOptions({"squarecall"});
        options.env = {c.env};
        options.sink = Sink::Terminal;
        auto const outcome = harness::run(EXPLAIN_PATH, "", options);
        EXPECT_EQ(outcome.out.find("\033[2m  @ byte 62: write 1 of 3, 62 bytes") !=
                      std::string::npos,
                  c.dimmed);
        EXPECT_EQ(outcome.out.find('\033') == std::string::npos, !c.dimmed);
        EXPECT_THAT(outcome.out, HasSubstr("  | x = 2 before squareByValue$"));
        EXPECT_EQ(outcome.exitCode, 0);
    }
}

// maxthree's prompts are each flushed by the read that waits for its answer, cin's tie, at the
// line of the script that reads.
TEST(Explain, ShowsEachPromptFlushedByTheReadAfterIt)
{
    if (!seesStacks()) {
        GTEST_SKIP() << "no stacks here, so no causes";
    }
    auto const& maxthree = support::program("maxthree");
    auto const outcome =
        harness::run(EXPLAIN_PATH, maxthree.inputText(), explainOptions({"--json", "maxthree"}));
    auto const marks = support::marksOf(outcome.out);
    std::vector<std::size_t> ties; // where each write of cin's tie comes among the marks
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (marks[i].event == "write" &&
            marks[i].cause == "cin's tie: the prompt is flushed before the read") {
            ties.push_back(i);
        }
    }
    ASSERT_EQ(ties.size(), 3U) << outcome.out;
    std::vector<long long> const lines = {19, 26, 33};
    std::vector<long long> const numbers = {1, 3, 5};
    std::vector<long long> const sizes = {28, 28, 25};
    for (std::size_t i = 0; i < ties.size(); ++i) {
        support::MarkSeen const& tie = marks[ties[i]];
        EXPECT_EQ(tie.number, numbers[i]);
        EXPECT_EQ(tie.of, 6);
        EXPECT_EQ(tie.size, sizes[i]);
        EXPECT_EQ(std::filesystem::path(tie.callerFile).filename(), "maxthree.cpp");
        EXPECT_EQ(tie.callerLine, lines[i]);
    }
    auto const reads = support::ofEvent(marks, "read");
    ASSERT_EQ(reads.size(), 1U) << outcome.out;
    EXPECT_EQ(reads[0].number, 1);
    ASSERT_LT(ties[0] + 1, marks.size());
    EXPECT_EQ(marks[ties[0] + 1].event, "read")
        << "the first read comes right after the first prompt's write";
}

// With --terminal, standard input is a terminal too where explain's is one: a C prompt is then
// written before the read, as by hand, where from a pipe it goes out with the answer's line.
TEST(Explain, TypesTheInputAtATerminalWhereExplainsIsOne)
{
    if (!support::callsCanBeCaught()) {
        GTEST_SKIP() << "the probe catches the calls of a native run, where the machine lets it";
    }
    struct Case {
        Source source;
        std::string err;
        std::string said;
    };
    for (Case const& c :
         {Case{Source::Pipe, "",
               "  | A number? twice 21 is 42$\n  @ byte 25: write 1 of 1, 25 bytes, line end on a "
               "terminal"},
          Case{Source::Terminal, "explain: prompt gets what is typed here; then press Ctrl-D\n",
               "  | A number? \\\n  @ byte 10: write 1 of 2, 10 bytes, C stdio's flush before a "
               "read: the prompt is written first\n"}}) {
        Options options = explainOptions({"--terminal", std::string(DATA_DIR) + "/prompt.cpp"});
        options.source = c.source;
        auto const outcome = harness::run(EXPLAIN_PATH, "21\n", options);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_THAT(outcome.out, HasSubstr(c.said));
    }
}

// Each cause of a write is told from the run, by the library call that the program made, never
// by a part of a name, in the order of the writes: in a build made as a probed build is, a program
// that flushes with std::flush, fills its buffer, ends a line with std::endl, has cerr's tie flush
// cout and leaves its last line to the end of the run; in a file of one's own, functions named
// endlessly and flushAll fill the buffer, which is no std::endl and no flush, and a stream's flush,
// C's fflush, std::unitbuf and a write(2) of the program's own are each named for what they are.
TEST(Explain, TellsEachCauseOfAWrite)
{
    if (!seesStacks()) {
        GTEST_SKIP() << "no stacks here, so no causes";
    }
    // A write's cause and where it was made: the start of its place, or no place at all.
    struct Cause {
        std::string cause;
        std::string where;
    };
    struct Case {
        char const* what;
        char const* standIn; // a stand-in for keyorder's probed build, or none: a file
        std::string file;
        std::vector<Cause> causes; // in order, each of one write or of several in a row
        bool onePerWrite;          // whether each cause is of one write alone
        Cause allocated;           // the cause of an allocation, or none
    };
    std::vector<Case> const cases = {
        {"a probed build's",
         CAUSES_FIXTURE_PATH,
         "",
         {{"std::flush", "causes_fixture.cpp:10 "},
          {"buffer full", "causes_fixture.cpp:11 "},
          {"std::endl", "causes_fixture.cpp:12 "},
          {"cerr's tie: cout is flushed before cerr writes", "causes_fixture.cpp:14 "},
          {"end of the run", ""}},
         false,
         // The string of dots is allocated at its line.
         {"std::string", "causes_fixture.cpp:11 in main"}},
        {"a file of one's own",
         nullptr,
         std::string(DATA_DIR) + "/flushes.cpp",
         {{"std::flush", "flushes.cpp:23 in main"},
          {"std::ostream::flush", "flushes.cpp:25 in main"},
          {"C's fflush", "flushes.cpp:27 in main"},
          {"buffer full", "flushes.cpp:13 in endlessly"},
          {"buffer full", "flushes.cpp:18 in flushAll"},
          {"std::unitbuf: every insertion is flushed", "flushes.cpp:30 in main"},
          {"its own write(2)", "flushes.cpp:32 in main"},
          {"cerr's tie: cout is flushed before cerr writes", "flushes.cpp:34 in main"},
          {"end of the run", ""}},
         true,
         {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Alone> alone;
        if (c.standIn != nullptr) {
            alone = std::make_unique<Alone>(c.standIn);
        }
        auto const explain = [&](std::vector<std::string> view) {
            view.emplace_back(alone ? "keyorder" : c.file);
            return alone ? harness::run(alone->explain(), "", explainOptions(view))
                         : harness::run(EXPLAIN_PATH, "", explainOptions(view));
        };
        auto const outcome = explain({"--json"});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        auto const marks = support::marksOf(outcome.out);
        auto const writes = support::ofEvent(marks, "write");
        if (c.onePerWrite) {
            ASSERT_EQ(writes.size(), c.causes.size()) << outcome.out;
        }
        // Each write's cause, in order, one of several writes in a row said once; a place is
        // said as far as the case says it.
        auto const shown = [](Cause const& cause) { return cause.cause + " at " + cause.where; };
        std::vector<std::string> causes;
        for (support::MarkSeen const& write : writes) {
            auto const cause =
                std::find_if(c.causes.begin(), c.causes.end(), [&](Cause const& expected) {
                    return write.cause == expected.cause &&
                           (expected.where.empty() ? write.where.empty()
                                                   : write.where.rfind(expected.where, 0) == 0);
                });
            std::string const found =
                cause == c.causes.end() ? "no cause of these: " + write.cause + " at " + write.where
                                        : shown(*cause);
            if (c.onePerWrite || causes.empty() || causes.back() != found) {
                causes.push_back(found);
            }
        }
        std::vector<std::string> expected;
        std::transform(c.causes.begin(), c.causes.end(), std::back_inserter(expected), shown);
        EXPECT_EQ(causes, expected) << outcome.out;
        if (!c.allocated.cause.empty()) {
            EXPECT_TRUE(std::any_of(marks.begin(), marks.end(), [&](support::MarkSeen const& m) {
                return m.event == "allocation" && m.cause == c.allocated.cause &&
                       m.where.rfind(c.allocated.where, 0) == 0;
            })) << outcome.out;
        }
        // The text view keeps each of its lines short.
        auto const text = explain({});
        std::istringstream lines(text.out);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(line.size(), 100U) << line;
        }
    }
}

// Output and source in UTF-8 are shown as text in every view, and a byte that is no part of a
// UTF-8 character as \xNN, so that a page is valid UTF-8 whatever the program wrote or its
// source holds.
TEST(Explain, ShowsUtf8AsTextAndOtherBytesEscaped)
{
    SKIP_UNDER_EMULATOR();
    std::string const greeting = std::string(DATA_DIR) + "/greeting.cpp";
    std::string const source = harness::readFile(greeting);
    ASSERT_NE(harness::validUtf8(source), source) << "the fixture holds a byte that is no UTF-8";
    struct Case {
        char const* view;
        std::vector<std::string> said; // each somewhere in the view
    };
    std::vector<Case> const cases = {
        {"",
         {"  | Gr\u00fc\u00dfe$\n", "  | caf\\xe9$\n",
          "\n        std::cout << \"Gr\u00fc\u00dfe\" << std::endl;\n"}},
        {"--markdown", {"```text\nGr\u00fc\u00dfe\ncaf\\xe9\n```\n"}},
        {"--html",
         {">Gr\u00fc\u00dfe<span class=\"end\">$</span>", R"(>caf\xe9<span class="end">$</span>)",
          "<code>    std::cout &lt;&lt; &quot;Gr\u00fc\u00dfe&quot; &lt;&lt; std::endl;</code>",
          "this comment does: caf\\xe9. "}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.view);
        std::vector<std::string> args = {greeting};
        if (*c.view != '\0') {
            args.insert(args.begin(), c.view);
        }
        auto const outcome = harness::run(EXPLAIN_PATH, "", explainOptions(args));
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.exitCode, 0);
        for (std::string const& said : c.said) {
            EXPECT_THAT(outcome.out, HasSubstr(said));
        }
        EXPECT_EQ(harness::validUtf8(outcome.out), outcome.out) << "not valid UTF-8";
    }
}

} // namespace
