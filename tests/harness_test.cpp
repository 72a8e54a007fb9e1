// The harness on its own: its rule for showing bytes, which every transcript comparison and
// explain rely on; its time limit; what it leaves behind when a child cannot start; and what it
// leaves of its caller's process, which is all of it.
#include "harness.h"
#include "machine.h"
#include "probe_report.h"
#include "support.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

TEST(Visible, ShowsEveryByteOneWay)
{
    struct Case {
        std::string bytes;
        char const* shown;
    };
    std::vector<Case> const cases = {
        {"plain text", "plain text"},
        {"a\tb\n", "a\\tb$\n"},
        {"trailing blank \n", "trailing blank $\n"},
        {"no line end", "no line end"},
        {R"(back\slash)", R"(back\\slash)"},
        {std::string("\0\x1f\x7f\x80\xff", 5), R"(\x00\x1f\x7f\x80\xff)"},
        // Valid UTF-8 as it is; a byte that is no part of a character, or of a control one, as
        // \xNN, the rest of a sequence that it cut short shown as what it is.
        {"\xc3\xa9", "\xc3\xa9"},
        {"Gr\xc3\xbc\xc3\x9f"
         "e\n",
         "Gr\xc3\xbc\xc3\x9f"
         "e$\n"},
        {"\xe2\x82\xac \xf0\x9f\x98\x80", "\xe2\x82\xac \xf0\x9f\x98\x80"},
        {"\xc3", R"(\xc3)"},
        {"\xc3\xc3\xa9", "\\xc3\xc3\xa9"},
        {"\xa9"
         "e",
         R"(\xa9e)"},
        {"\xc0\xaf", R"(\xc0\xaf)"},
        {"\xed\xa0\x80", R"(\xed\xa0\x80)"},
        {"\xc2\x85", R"(\xc2\x85)"},
        {"\xc2\xa0", "\xc2\xa0"},
        // A backslash and a t are not a tab, and \x00 typed out is not a NUL byte.
        {R"(\t)", R"(\\t)"},
        {R"(\x00)", R"(\\x00)"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(harness::visible(c.bytes), c.shown) << "for " << c.shown;
    }
}

// A UTF-8 character is told by its bytes as RFC 3629 has them: two to four, never overlong, no
// surrogate, nothing above U+10FFFF, and none cut short.
TEST(Visible, TellsAUtf8CharacterByItsBytes)
{
    struct Case {
        char const* what;
        std::string bytes;
        std::size_t length;
    };
    std::vector<Case> const cases = {
        {"ASCII", "a", 0},
        {"nothing", "", 0},
        {"2 bytes, the least", "\xc2\x80", 2},
        {"2 bytes, u umlaut, then more",
         "\xc3\xbc"
         "ber",
         2},
        {"2 bytes, the most", "\xdf\xbf", 2},
        {"3 bytes, the least", "\xe0\xa0\x80", 3},
        {"3 bytes, the euro sign", "\xe2\x82\xac", 3},
        {"3 bytes, the last before the surrogates", "\xed\x9f\xbf", 3},
        {"3 bytes, the first after them", "\xee\x80\x80", 3},
        {"3 bytes, the most", "\xef\xbf\xbf", 3},
        {"4 bytes, the least", "\xf0\x90\x80\x80", 4},
        {"4 bytes, an emoji", "\xf0\x9f\x98\x80", 4},
        {"4 bytes, U+10FFFF", "\xf4\x8f\xbf\xbf", 4},
        {"overlong 2 bytes, a slash", "\xc0\xaf", 0},
        {"overlong 2 bytes, the most", "\xc1\xbf", 0},
        {"overlong 3 bytes", "\xe0\x80\xaf", 0},
        {"overlong 4 bytes", "\xf0\x80\x80\xaf", 0},
        {"a surrogate, the first", "\xed\xa0\x80", 0},
        {"a surrogate, the last", "\xed\xbf\xbf", 0},
        {"above U+10FFFF", "\xf4\x90\x80\x80", 0},
        {"no lead at all", "\xf5\x80\x80\x80", 0},
        {"0xff", "\xff", 0},
        {"a lone continuation byte", "\x80", 0},
        {"2 bytes cut short", "\xc3", 0},
        {"3 bytes cut short", "\xe2\x82", 0},
        {"4 bytes cut short", "\xf0\x9f\x98", 0},
        {"a lead before ASCII",
         "\xc3"
         "a",
         0},
        {"3 bytes, the last no continuation",
         "\xe2\x82"
         "a",
         0},
        {"4 bytes, a lead in place of the last", "\xf0\x9f\x98\xc3\xa9", 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(harness::utf8Length(c.bytes), c.length);
        // Valid UTF-8 is left as it is; else the lead shows as \xNN.
        std::string const valid = harness::validUtf8(c.bytes);
        if (c.length > 0 || c.bytes.empty() || c.bytes == "a") {
            EXPECT_EQ(valid, c.bytes);
        } else {
            EXPECT_EQ(valid.rfind("\\x", 0), 0U) << valid;
        }
        for (std::size_t i = 0; i < valid.size();) {
            std::size_t const length = harness::utf8Length(std::string_view(valid).substr(i));
            ASSERT_TRUE(length > 0 || static_cast<unsigned char>(valid[i]) < 0x80) << valid;
            i += std::max<std::size_t>(length, 1);
        }
    }
    // Only what no view shows as it is is escaped for notes: tabs, backslashes and line ends stay.
    EXPECT_EQ(harness::printable("a\tb\\c\n\xc3\xbc\x01\xff"), "a\tb\\c\n\xc3\xbc\\x01\\xff");
    EXPECT_EQ(harness::validUtf8("a\tb\x01\xc3\xbc\xff"), "a\tb\x01\xc3\xbc\\xff");
}

// The one escape of the lines that the probe and the debugger's script write: a field is what
// it was, whatever backslashes, tabs and line ends it held.
TEST(Escapes, UndoEachOneAsItWasWritten)
{
    struct Case {
        std::string_view written;
        std::string field;
    };
    std::vector<Case> const cases = {
        {"plain", "plain"},   {"a\\tb", "a\tb"}, {"two\\nlines", "two\nlines"},
        {"C:\\\\x", "C:\\x"}, {"\\\\n", "\\n"},  {"ends\\", "ends\\"},
        {"\\q", "q"},         {"", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.written));
        EXPECT_EQ(harness::unescaped(c.written), c.field);
    }
}

// The probe's report, read as it comes in pieces cut anywhere: each stack is given whole the
// first time, then by its number; one sent whole every time is kept once; a number never given
// is no line of the probe's. Past the bounds that the reader is given, events and calls are
// counted, not kept, and the writes' bytes still add up.
TEST(ProbeReader, KeepsEachStackOnceAndCountsWhatItLeavesOut)
{
    std::string const report = "calls 7\n"
                               "+ 24 1 0 -1 100\t#0\t10 main /bin/a\t20 - /bin/a\n"
                               "w 5 7 101\t#1\t30 write /lib/libc\n"
                               "- 24 0 5 -1 102\t#0\n"
                               "+ 8 1 5 -1 103\t40 f /bin/a\n"
                               "+ 8 2 5 -1 104\t40 f /bin/a\n"
                               "w 6 7 105\t#1\n"
                               "r 3 7 106\t#1\n"
                               "= 3 2 2\n";
    for (std::size_t piece : {report.size(), std::size_t{1}, std::size_t{7}}) {
        SCOPED_TRACE("in pieces of " + std::to_string(piece));
        harness::ProbeReader reader;
        for (std::size_t at = 0; at < report.size(); at += piece) {
            reader.add(std::string_view(report).substr(at, piece));
        }
        harness::ProbeReport const read = reader.finish();
        ASSERT_TRUE(read.complete);
        using Stacks = std::vector<std::vector<std::string>>;
        EXPECT_EQ(
            read.stacks,
            (Stacks{{"10 main /bin/a", "20 - /bin/a"}, {"30 write /lib/libc"}, {"40 f /bin/a"}}));
        std::vector<long> stacks;
        for (auto const& event : read.events) {
            stacks.push_back(event.stack);
        }
        for (auto const& call : read.calls) {
            stacks.push_back(call.stack);
        }
        EXPECT_EQ(stacks, (std::vector<long>{0, 0, 2, 2, 1, 1, 1}));
        EXPECT_EQ(read.leftOut, 0U);
    }

    // Kept: the first three events and calls, or those made before the writes passed 5 bytes.
    struct Bound {
        std::size_t keepAtMost;
        std::size_t bytesAtMost;
        std::size_t events;
        std::size_t calls;
        bool byCount;
    };
    for (Bound const& bound : {Bound{3, 0, 2, 1, true}, Bound{0, 5, 4, 2, false}}) {
        SCOPED_TRACE(std::to_string(bound.keepAtMost) + " " + std::to_string(bound.bytesAtMost));
        harness::ProbeReader reader({bound.keepAtMost, bound.bytesAtMost});
        reader.add(report);
        harness::ProbeReport const read = reader.finish();
        EXPECT_EQ(read.events.size(), bound.events);
        EXPECT_EQ(read.calls.size(), bound.calls);
        EXPECT_EQ(read.leftOut, 7 - bound.events - bound.calls);
        EXPECT_EQ(read.leftOutByCount, bound.byCount);
        std::size_t bytes = read.bytesLeftOut;
        for (auto const& call : read.calls) {
            bytes += call.write ? static_cast<std::size_t>(call.result) : 0;
        }
        EXPECT_EQ(bytes, 11U);
        EXPECT_EQ(read.writesLeftOut + read.readsLeftOut, read.leftOut - (4 - read.events.size()));
        EXPECT_EQ(read.allocations, 3);
    }

    harness::ProbeReader unknown;
    EXPECT_THROW(unknown.add("+ 24 1 0 -1 100\t#3\n"), std::runtime_error);
}

// Each kind of the probe's lines, written by the formats that the probe writes them with, reads
// back as what it says; one that is cut short or malformed is reported, never dropped as if it
// had said nothing.
TEST(ProbeReader, ReadsEachKindOfLineAsTheProbeWritesIt)
{
    auto const written = [](auto print) {
        std::array<char, 256> text{};
        int const length = print(text.data(), text.size());
        return std::string(text.data(), static_cast<std::size_t>(std::max(length, 0)));
    };
    using Report = harness::ProbeReport;
    struct Case {
        std::string line;
        std::function<bool(Report const&)> reads;
    };
    std::vector<Case> const cases = {
        {written([](char* to, std::size_t size) {
             return std::snprintf(to, size, probe::eventFormat, '+', std::size_t{24}, 3L, 7L, -1L,
                                  100LL, 4L, 13L);
         }) + "\n",
         [](Report const& r) {
             return r.events.size() == 1 && r.events[0].allocated && r.events[0].size == 24 &&
                    r.events[0].live == 3 && r.events[0].written == 7 && r.events[0].time == 100 &&
                    r.events[0].pendingC == 4 && r.events[0].pendingCout == 13;
         }},
        {written([](char* to, std::size_t size) {
             return std::snprintf(to, size, probe::eventFormat, '-', std::size_t{8}, 0L, -1L, 5L,
                                  101LL, -1L, -1L);
         }) + "\n",
         [](Report const& r) {
             return r.events.size() == 1 && !r.events[0].allocated && r.events[0].reached == 5 &&
                    r.events[0].mismatch == harness::Mismatch::None;
         }},
        {written([](char* to, std::size_t size) {
             return std::snprintf(to, size, probe::eventFormat, probe::deleteOfArray,
                                  std::size_t{16}, 0L, -1L, 5L, 102LL, -1L, -1L);
         }) + "\n",
         [](Report const& r) {
             return r.events.size() == 1 && !r.events[0].allocated && r.events[0].size == 16 &&
                    r.events[0].mismatch == harness::Mismatch::DeleteOfArray;
         }},
        {written([](char* to, std::size_t size) {
             return std::snprintf(to, size, probe::eventFormat, probe::arrayDeleteOfSingle,
                                  std::size_t{4}, 1L, -1L, 5L, 103LL, -1L, -1L);
         }) + "\n",
         [](Report const& r) {
             return r.events.size() == 1 && !r.events[0].allocated && r.events[0].live == 1 &&
                    r.events[0].mismatch == harness::Mismatch::ArrayDeleteOfSingle;
         }},
        {written([](char* to, std::size_t size) {
             return std::snprintf(to, size, probe::eventFormat, '+', std::size_t{8}, 4L, 7L, -1L,
                                  101LL, 3L, -1L);
         }) + written([](char* to, std::size_t size) {
             return std::snprintf(to, size, probe::forkedFormat, 12L);
         }) + "\n",
         [](Report const& r) {
             return r.events.size() == 1 && r.events[0].process == 12 && r.events[0].live == 4 &&
                    r.forkedAllocations == 1 && r.forkedMostLive == 4 && r.lastLive == 0 &&
                    r.forkedChildren == 1 && r.allocationsSeen == 1 && r.events[0].pendingC == 3;
         }},
        {written([](char* to, std::size_t size) {
             return std::snprintf(to, size, probe::callFormat, 'w', 12L, 9L, 102LL, probe::fromCout,
                                  probe::cLineBuffered | probe::coutUnitbuf);
         }) + "\n",
         [](Report const& r) {
             return r.calls.size() == 1 && r.calls[0].write && r.calls[0].result == 12 &&
                    r.calls[0].process == 9 && r.calls[0].time == 102 &&
                    r.calls[0].source == probe::fromCout &&
                    r.calls[0].buffering == (probe::cLineBuffered | probe::coutUnitbuf);
         }},
        {written([](char* to, std::size_t size) {
             return std::snprintf(to, size, probe::callFormat, 'r', -4L, 9L, 103LL, 0, 0);
         }) + "\n",
         [](Report const& r) {
             return r.calls.size() == 1 && !r.calls[0].write && r.calls[0].result == -4;
         }},
        {written([](char* to, std::size_t size) {
             return std::snprintf(to, size, probe::callFormat, 'o', 6L, 9L, 104LL, 0, 0);
         }) + "\n",
         [](Report const& r) {
             return r.calls.empty() && r.writesElsewhere == 1 && r.bytesElsewhere == 6;
         }},
        {written([](char* to, std::size_t size) {
             return std::snprintf(to, size, probe::endingFormat, -1, 4L, 105LL);
         }) + "\n",
         [](Report const& r) {
             return r.ending && r.ending->how == -1 && r.ending->unwritten == 4;
         }},
        {written([](char* to, std::size_t size) {
             return std::snprintf(to, size, probe::stillFormat, 106LL);
         }) + "\n",
         [](Report const& r) { return r.stillAt == -1L; }},
        {written([](char* to, std::size_t size) {
             return std::snprintf(to, size, probe::askedByFormat, 39);
         }),
         [](Report const& r) { return r.askedBy == 39; }},
        {std::string(probe::lostKeyword) + "a\\tb\n",
         [](Report const& r) { return r.lost == std::string("a\tb"); }},
        {written([](char* to, std::size_t size) {
             return std::snprintf(to, size, probe::terminateFormat, "i");
         }) + "\n",
         [](Report const& r) { return r.terminated && r.terminated->type == "i"; }},
        {probe::startedLine, [](Report const& r) { return r.startedOthers; }},
        {probe::uncaughtLine, [](Report const& r) { return r.uncaught; }},
        {probe::readingLine, [](Report const& r) { return r.reading; }},
        {probe::ownOperatorsLine, [](Report const& r) { return r.ownOperators; }},
        {written([](char* to, std::size_t size) {
             return std::snprintf(to, size, probe::catchingFormat, 9L);
         }),
         [](Report const& r) { return r.catching == 9; }},
        {written([](char* to, std::size_t size) {
             return std::snprintf(to, size, probe::missedFormat, 2L);
         }),
         [](Report const& r) { return r.missed == 2; }},
        {written([](char* to, std::size_t size) {
             return std::snprintf(to, size, probe::pastFormat, 3L, 2L, 1L, 4L, 2L, 1L, 10L, 1L, 1L,
                                  5L, 107LL, 1);
         }),
         [](Report const& r) {
             return r.leftOut == 5 && r.allocationsSeen == 2 && r.lastLive == 1 &&
                    r.mostLiveSeen == 4 && r.writesLeftOut == 1 && r.bytesLeftOut == 10 &&
                    r.readsLeftOut == 1 && r.writesElsewhere == 1 && r.bytesElsewhere == 5 &&
                    r.detailUntil == 107 && r.leftOutByCount;
         }},
        {written([](char* to, std::size_t size) {
             return std::snprintf(to, size, probe::totalsFormat, 5L, 3L, 1L);
         }),
         [](Report const& r) {
             return r.complete && r.allocations == 5 && r.mostLive == 3 && r.liveAtExit == 1;
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(harness::visible(c.line));
        harness::ProbeReader reader;
        reader.add(c.line);
        EXPECT_TRUE(c.reads(reader.finish()));
    }
    // Malformed, or cut short by the end of the report, where the line says what the run did.
    for (std::string const &malformed :
         {std::string("+ 24 x 7 -1 100\n"), std::string("+ 24 1 7 -1 100 0\n"),
          std::string("+ 24 1 7 -1 100 x\n"), std::string("+ 24 1 7 -1 100 x 0\n"),
          std::string("+ 24 1 7 -1 100 0 0 x\n"), std::string("w 12 9\n"),
          std::string("- 8 0 -1 5"), std::string("x six 0 1\n"), std::string("calls\n"),
          std::string("missed many\n"), std::string("past 1 2 3\n"),
          written([](char*to, std::size_t size) {
              return std::snprintf(to, size, probe::pastFormat, 1L, 2L, 0L, 0L, 0L, 0L, 0L, 0L, 0L,
                                   0L, -1LL, 0);
          }),
          std::string("= 1 2\n"), std::string("hello\n")}) {
        SCOPED_TRACE(harness::visible(malformed));
        EXPECT_THROW(
            {
                harness::ProbeReader reader;
                reader.add(malformed);
                reader.finish();
            },
            std::runtime_error);
    }
}

// The exception that was current where std::terminate ended a run, as the probe reports it: its
// type, and a what() where it gave one, with its escapes undone; a line of it that is cut short
// or malformed is left out, and the run's ending is read all the same.
TEST(ProbeReader, ReadsTheExceptionThatEndedARun)
{
    struct Case {
        std::string line;
        bool read;
        std::string type;
        std::optional<std::string> what;
    };
    std::vector<Case> const cases = {
        {"terminate St12out_of_range\tindex\\t9\\n\\\\ end\n", true, "St12out_of_range",
         "index\t9\n\\ end"},
        {"terminate i\n", true, "i", std::nullopt},
        {"terminate St9exception\t\n", true, "St9exception", ""},
        {"terminate i\tcut\\\n", true, "i", "cut\\"},
        {"terminate \n", false, "", std::nullopt},
        {"terminate\n", false, "", std::nullopt},
        {"terminate\tno type\n", false, "", std::nullopt},
        {"terminate two words\n", false, "", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line);
        harness::ProbeReader reader;
        reader.add(c.line + "x 6 0 100\n");
        harness::ProbeReport const read = reader.finish();
        ASSERT_TRUE(read.ending.has_value());
        EXPECT_EQ(read.ending->how, 6);
        ASSERT_EQ(read.terminated.has_value(), c.read);
        if (c.read) {
            EXPECT_EQ(read.terminated->type, c.type);
            EXPECT_EQ(read.terminated->what, c.what);
        }
    }
    // One that the end of the report cuts short.
    harness::ProbeReader cut;
    cut.add("x 6 0 100\nterminate St12out_of");
    EXPECT_FALSE(cut.finish().terminated.has_value());
}

// The lines that say how to ask where a run is, its answer, and the bytes that its end lost: each
// read where it is whole and well formed, and left out where it is not, as when the run is killed
// in the midst of one.
TEST(ProbeReader, ReadsWhereARunWasAndWhatItsEndLost)
{
    struct Case {
        std::string report;
        int askedBy;
        std::optional<long> stillAt; // the stack's index, or -1: none
        std::optional<std::string> lost;
    };
    std::vector<Case> const cases = {
        {"asks 39\nstill 100\t#0\t1a2b /p\n", 39, 0, std::nullopt},
        {"asks 39\nasks 0\n", 0, std::nullopt, std::nullopt},
        {"asks 39\nstill 100\n", 39, -1, std::nullopt},
        {"asks 39\nstill 100\t#0\t1a2b /p\nstill 200\t#1\t3c /p\n", 39, 0, std::nullopt},
        {"asks 39\nstill 100\t#0\t1a", 39, std::nullopt, std::nullopt},
        {"asks\nstill\nstill x\t#0\t1a2b /p\n", 0, std::nullopt, std::nullopt},
        {"asks 3", 0, std::nullopt, std::nullopt},
        {"lost a\\tb\\n\\\\ c\nx 11 9 100\n", 0, std::nullopt, "a\tb\n\\ c"},
        {"lost \nx 11 0 100\n", 0, std::nullopt, std::nullopt},
        {"x 11 4 100\nlost abcd", 0, std::nullopt, std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.report);
        harness::ProbeReader reader;
        reader.add(c.report);
        EXPECT_EQ(reader.askedBy(), c.askedBy);
        harness::ProbeReport const read = reader.finish();
        EXPECT_EQ(read.stillAt, c.stillAt);
        EXPECT_EQ(read.lost, c.lost);
        if (read.stillAt && *read.stillAt >= 0) {
            ASSERT_LT(static_cast<std::size_t>(*read.stillAt), read.stacks.size());
            EXPECT_EQ(read.stacks.at(static_cast<std::size_t>(*read.stillAt)),
                      std::vector<std::string>{"1a2b /p"});
        }
    }
}

// A child that never ends is killed at the time limit, and the outcome says so.
TEST(Child, IsKilledAtItsTimeLimit)
{
    harness::Options options;
    options.timeLimit = std::chrono::milliseconds(300);
    harness::Child child(support::program("maxthree").path, options); // its input stays open
    auto const started = std::chrono::steady_clock::now();
    auto const outcome = child.finish();
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_EQ(outcome.signal, SIGKILL);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// A child stopped, as by Ctrl-Z at its terminal, for longer than its time limit, and then
// continued, has not missed its limit: the time that it is stopped does not count.
TEST(Child, IsNotTimedWhileStopped)
{
    harness::Options options;
    options.timeLimit = std::chrono::seconds(1);
    support::Program const& maxthree = support::program("maxthree");
    harness::Child child(maxthree.path, options, maxthree.inputText());
    child.closeInput();
    child.signal(SIGSTOP);
    std::thread continuing([&] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        try {
            child.signal(SIGCONT);
        } catch (std::runtime_error const&) {
            // killed at its limit already, which the outcome says
        }
    });
    auto const outcome = child.finish();
    continuing.join();
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.exitCode, 0);
}

// Whether process `pid` has ended: it is gone, or a zombie that no one has collected yet.
bool ended(std::string const& pid)
{
    std::string stat;
    try {
        stat = harness::readFile("/proc/" + pid + "/stat");
    } catch (std::runtime_error const&) {
        return true;
    }
    std::size_t const name = stat.rfind(')');
    return name != std::string::npos && stat.compare(name + 1, 3, " Z ") == 0;
}

// Whatever a child starts ends with it: a program that it leaves running with its output open
// neither holds the run until the time limit nor outlives it, and a child killed at the time
// limit takes what it started with it, under strace as much as without.
TEST(Child, TakesWhatItStartedWithIt)
{
    SKIP_UNDER_EMULATOR();
    struct Case {
        char const* what;
        char const* script;
        harness::Trace trace;
        bool timedOut;
    };
    std::vector<Case> const cases = {
        {"left running", "sleep 30 & echo $!", harness::Trace::None, false},
        {"at the time limit", "sleep 30 & echo $!; wait", harness::Trace::None, true},
        {"at the time limit, traced", "sleep 30 & echo $!; wait", harness::Trace::Calls, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        harness::Options options;
        options.args = {"-c", c.script};
        options.trace = c.trace;
        options.timeLimit = std::chrono::milliseconds(c.timedOut ? 500 : 10000);
        auto const started = std::chrono::steady_clock::now();
        auto const outcome = harness::run("/bin/sh", "", options);
        EXPECT_EQ(outcome.timedOut, c.timedOut);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        std::string const pid = outcome.out.substr(0, outcome.out.find('\n'));
        ASSERT_FALSE(pid.empty());
        for (int i = 0; i < 100 && !ended(pid); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(ended(pid)) << "sleep " << pid << " is still running";
    }
}

// A caller made the subreaper of what a child leaves, for the child's run, is as it was once the
// child is gone: no longer one where it was not, still one where it was.
TEST(Child, LeavesItsCallerTheSubreaperThatItWas)
{
    SKIP_UNDER_EMULATOR(); // which may refuse to make a subreaper
    int before = 0;
    ASSERT_EQ(prctl(PR_GET_CHILD_SUBREAPER, &before), 0);
    for (int const already : {0, 1}) {
        SCOPED_TRACE(already != 0 ? "a subreaper already" : "no subreaper");
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, already), 0);
        harness::Options options;
        options.args = {"-c", "sleep 30 & echo $!"};
        options.stopLeftRunning = true;
        int during = 0;
        {
            harness::Child child("/bin/sh", options, "");
            ASSERT_EQ(prctl(PR_GET_CHILD_SUBREAPER, &during), 0);
            child.closeInput();
            static_cast<void>(child.finish());
        }
        int after = -1;
        ASSERT_EQ(prctl(PR_GET_CHILD_SUBREAPER, &after), 0);
        EXPECT_NE(during, 0) << "a subreaper while it runs";
        EXPECT_EQ(after, already);
    }
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, before), 0);
}

// An environment variable of the test process, set for the life of one object.
class ScopedVariable {
  public:
    ScopedVariable(char const* name, char const* value) : name_(name)
    {
        char const* const old = std::getenv(name);
        hadOld_ = old != nullptr;
        old_ = hadOld_ ? old : "";
        setenv(name, value, 1);
    }
    ScopedVariable(ScopedVariable const&) = delete;
    ScopedVariable& operator=(ScopedVariable const&) = delete;
    ~ScopedVariable()
    {
        (void)(hadOld_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_));
    }

  private:
    char const* name_;
    std::string old_;
    bool hadOld_ = false;
};

// A child that cannot start leaves no temporary file: the harness's files are owned from the
// moment they are made.
TEST(Child, LeavesNoFileWhenItCannotStart)
{
    auto const folder =
        std::filesystem::path(::testing::TempDir()) / ("harness-start-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ScopedVariable const tmpdir("TMPDIR", folder.c_str());
    struct Case {
        char const* what;
        char const* program;
        harness::Sink sink;
        char const* path; // the PATH, which strace is looked for on
    };
    std::vector<Case> const cases = {
        {"a program that is not there", "/nonexistent/program", harness::Sink::File, "/usr/bin"},
        {"strace missing", support::program("squarecall").path, harness::Sink::Terminal,
         "/nonexistent"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedVariable const path("PATH", c.path);
        harness::Options options;
        options.sink = c.sink;
        EXPECT_THROW(harness::run(c.program, "", options), std::exception);
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
    std::filesystem::remove_all(folder);
}

// The harness changes nothing of the process that uses it: a standard descriptor that its
// caller closed stays closed, as none of the harness's own takes its place, and SIGPIPE stays
// at its default, although a child that stops reading makes the harness's writes fail.
TEST(Child, ChangesNothingOfItsCallersProcess)
{
    ASSERT_NE(std::signal(SIGPIPE, SIG_DFL), SIG_ERR);
    int const saved = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    ASSERT_NE(saved, -1);
    close(STDIN_FILENO);
    auto const& keyorder = support::program("keyorder");
    auto const outcome = harness::run(keyorder.path, std::string(1 << 20, 'x'));
    bool const stillClosed = fcntl(STDIN_FILENO, F_GETFD) == -1;
    dup2(saved, STDIN_FILENO);
    close(saved);
    support::expectSuccess(outcome, keyorder.transcript());
    EXPECT_TRUE(stillClosed);
    struct sigaction sigpipe {};
    sigaction(SIGPIPE, nullptr, &sigpipe);
    EXPECT_EQ(sigpipe.sa_handler, SIG_DFL);
}

// A child given a descriptor as its standard input shares it with its caller, as one started by
// a shell does: it reads from the caller's offset and leaves the offset where it stops reading.
TEST(Child, SharesAGivenInputWithItsCaller)
{
    support::Folder const folder("given-input");
    std::string const path = folder.write("lines", "one\ntwo\nthree\n");
    struct Case {
        char const* script;
        off_t from;
        char const* out;
        off_t left;
    };
    for (Case const& c : {Case{"read -r a; echo \"$a\"", 0, "one\n", 4},
                          Case{"read -r a; echo \"$a\"", 4, "two\n", 8},
                          Case{"read -r a; read -r b; echo \"$a $b\"", 4, "two three\n", 14}}) {
        SCOPED_TRACE(c.script);
        harness::Fd const input = harness::owned(open(path.c_str(), O_RDONLY | O_CLOEXEC), "open");
        ASSERT_EQ(lseek(input.get(), c.from, SEEK_SET), c.from);
        harness::Options options;
        options.args = {"-c", c.script};
        options.source = harness::Source::Given;
        options.inputFrom = input.get();
        options.native = true;
        auto const outcome = harness::run("/bin/sh", "", options);
        support::expectSuccess(outcome, c.out);
        EXPECT_EQ(lseek(input.get(), 0, SEEK_CUR), c.left);
    }
}

// A release reports the size that the library hands to a sized delete, so that comparing it
// with the size allocated checks the library, not the probe's own bookkeeping.
TEST(Probe, ReportsTheSizeThatADeleteIsHanded)
{
    auto const outcome = harness::run(PROBE_FIXTURE_PATH, "", harness::allocationProbe());
    auto const report = support::allocationCounts(outcome);
    ASSERT_EQ(report.events.size(), 2U);
    EXPECT_TRUE(report.events[0].allocated);
    EXPECT_EQ(report.events[0].size, 24U);
    EXPECT_FALSE(report.events[1].allocated);
    EXPECT_EQ(report.events[1].size, 40U);
}

// A request too large to have is refused as the library's own operator new refuses it, with
// std::bad_alloc, plain or aligned, and never answered with a smaller block.
TEST(Probe, RefusesARequestTooLargeToHave)
{
    harness::Options options = harness::allocationProbe();
    options.args = {"huge"};
    auto const outcome = harness::run(PROBE_FIXTURE_PATH, "", options);
    EXPECT_EQ(outcome.out, "refused\nrefused\nrefused\nrefused\n");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_TRUE(support::allocationCounts(outcome).events.empty());
}

// A report that its reader takes slowly reaches it whole: a write of the report that takes only
// part of a batch, then is interrupted by the signal by which the probe is asked where the
// program is, goes on with the rest, and the program ends as ever, its totals last.
TEST(Probe, ReportsWholeThroughWritesCutShortAndInterrupted)
{
    std::array<int, 2> ends{};
    ASSERT_EQ(pipe2(ends.data(), O_CLOEXEC), 0);
    harness::Fd const reading(ends[0]);
    harness::Fd writing(ends[1]);
    // One page: each write of a batch fills it, then waits for room.
    int const capacity = fcntl(writing.get(), F_SETPIPE_SZ, 1);
    ASSERT_GT(capacity, 0);
    constexpr int reportAt = 3;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writing.get(), reportAt);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env = {std::string(probe::fdVariable) + "=" +
                                    std::to_string(reportAt)};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        env.emplace_back(*entry);
    }
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> command = harness::commandFor(PROBE_FIXTURE_PATH);
    command.emplace_back("many");
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (std::string& part : command) {
        argv.push_back(part.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawnp(&child, argv.front(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    writing.reset();

    std::string report;
    std::string piece(static_cast<std::size_t>(capacity), '\0');
    auto const take = [&](std::size_t most) {
        ssize_t const got = read(reading.get(), piece.data(), std::min(most, piece.size()));
        if (got > 0) {
            report.append(piece.data(), static_cast<std::size_t>(got));
        }
        return got;
    };
    // Full, with the probe's write waiting for room for the rest of its batch; or the child has
    // ended.
    auto const untilFull = [&] {
        auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int queued = 0;
        siginfo_t ended{};
        while (std::chrono::steady_clock::now() < until &&
               ioctl(reading.get(), FIONREAD, &queued) == 0 && queued < capacity &&
               waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               ended.si_pid == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return queued >= capacity;
    };
    int interrupted = 0;
    for (int round = 0; round < 10; ++round) {
        take(piece.size()); // room for part of the batch that waits, which the write takes
        if (!untilFull()) {
            break;
        }
        kill(child, SIGRTMIN + 5);
        ++interrupted;
    }
    EXPECT_GT(interrupted, 0) << "the report never filled the pipe";
    while (take(piece.size()) > 0) {
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    harness::ProbeReport const counted = harness::probeReport(report);
    EXPECT_TRUE(counted.complete);
    EXPECT_EQ(counted.allocations, 20000);
    EXPECT_EQ(counted.allocationsSeen, 20000);
    EXPECT_EQ(counted.liveAtExit, 0);
}

// The probe stands in for the C library's calls that start a process and those that end one
// without the totals, in a build linked fully static as in any other: the forked child's events
// are reported as its own, the child being the same program and no other, and the _exit is
// reported, with what _exit left in C stdio's buffer; and a handler that the program sets for
// the signal by which the probe catches the calls is the program's, read back as it set it.
TEST(Probe, StandsInForTheCallsThatStartAndEndAProcess)
{
    harness::Options options = harness::allocationProbe(0, false, true);
    options.args = {"ends"};
    auto const outcome = harness::run(PROBE_FIXTURE_PATH, "", options);
    EXPECT_EQ(outcome.out, "kept\n");
    EXPECT_EQ(outcome.exitCode, 3);
    harness::ProbeReport const report = harness::probeReport(outcome.report);
    EXPECT_FALSE(report.startedOthers);
    ASSERT_EQ(report.events.size(), 2U) << harness::visible(outcome.report);
    for (harness::ProbeEvent const& event : report.events) {
        EXPECT_GT(event.process, 0);
        EXPECT_EQ(event.process, report.events.front().process);
    }
    EXPECT_EQ(report.forkedAllocations, 1);
    EXPECT_EQ(report.lastLive, 0);
    ASSERT_TRUE(report.ending.has_value()) << harness::visible(outcome.report);
    EXPECT_EQ(report.ending->how, -1);
    EXPECT_EQ(report.ending->unwritten, 4);
    EXPECT_EQ(report.catching != 0, support::callsCanBeCaught());
}

// Past the bounds of what its reader keeps, the probe sends no line of an event or a call, only
// their counts: the reader, given the same bounds, reads from it what it reads from a report of
// every line, the events and calls that it keeps with their stacks, and the counts of the rest.
TEST(Probe, SendsOnlyTheCountsPastTheBoundsOfItsReader)
{
    auto const& keyorder = support::program("keyorder");
    harness::Options const asked = harness::allocationProbe(0, true, true);
    auto const whole = harness::run(keyorder.probed, "", asked);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    struct Bound {
        std::size_t atMost;
        std::size_t bytes;
    };
    std::vector<Bound> bounds = {{5, 100000}, {1, 1}};
    if (support::callsCanBeCaught()) { // the bytes of the writes, which the caught calls tell
        bounds.insert(bounds.end(), {{100000, 200}, {12, 87}});
    }
    for (Bound const bound : bounds) {
        SCOPED_TRACE(std::to_string(bound.atMost) + " " + std::to_string(bound.bytes));
        harness::Options options = asked;
        options.env.push_back(std::string(probe::stacksAtMostVariable) + "=" +
                              std::to_string(bound.atMost));
        options.env.push_back(std::string(probe::stacksUntilVariable) + "=" +
                              std::to_string(bound.bytes));
        auto const bounded = harness::run(keyorder.probed, "", options);
        ASSERT_EQ(bounded.exitCode, 0) << bounded.err;
        harness::ProbeReader all({bound.atMost, bound.bytes});
        all.add(whole.report);
        harness::ProbeReport const expected = all.finish();
        harness::ProbeReader counted({bound.atMost, bound.bytes});
        counted.add(bounded.report);
        harness::ProbeReport const read = counted.finish();
        ASSERT_GT(expected.leftOut, 0U) << "the bound leaves something out";
        EXPECT_THAT(bounded.report, HasSubstr("\npast "));
        std::size_t sent = 0;
        for (std::string_view rest = bounded.report; !rest.empty();) {
            std::string_view const line = rest.substr(0, rest.find('\n'));
            rest.remove_prefix(std::min(rest.size(), line.size() + 1));
            bool const eventOrCall = line.rfind("+ ", 0) == 0 || line.rfind("- ", 0) == 0 ||
                                     line.rfind("w ", 0) == 0 || line.rfind("r ", 0) == 0;
            sent += eventOrCall ? 1U : 0U;
        }
        EXPECT_EQ(sent, read.events.size() + read.calls.size()) << "nothing sent past the bounds";
        EXPECT_EQ(read.events.size(), expected.events.size());
        EXPECT_EQ(read.calls.size(), expected.calls.size());
        EXPECT_EQ(read.leftOut, expected.leftOut);
        EXPECT_EQ(read.writesLeftOut, expected.writesLeftOut);
        EXPECT_EQ(read.bytesLeftOut, expected.bytesLeftOut);
        EXPECT_EQ(read.readsLeftOut, expected.readsLeftOut);
        EXPECT_EQ(read.leftOutByCount, expected.leftOutByCount);
        EXPECT_EQ(read.allocationsSeen, expected.allocationsSeen);
        EXPECT_EQ(read.mostLiveSeen, expected.mostLiveSeen);
        EXPECT_EQ(read.lastLive, expected.lastLive);
        EXPECT_EQ(read.allocations, expected.allocations);
        EXPECT_TRUE(read.complete);
        EXPECT_GE(read.detailUntil, 0);
        for (std::size_t i = 0; i < read.events.size() && i < expected.events.size(); ++i) {
            EXPECT_EQ(read.events[i].size, expected.events[i].size);
            EXPECT_EQ(read.events[i].live, expected.events[i].live);
            ASSERT_GE(read.events[i].stack, 0);
            EXPECT_EQ(read.stacks.at(static_cast<std::size_t>(read.events[i].stack)),
                      expected.stacks.at(static_cast<std::size_t>(expected.events[i].stack)));
        }
        for (std::size_t i = 0; i < read.calls.size() && i < expected.calls.size(); ++i) {
            EXPECT_EQ(read.calls[i].result, expected.calls[i].result);
        }
    }
}

// A call that the probe catches while its own thread reports, as the probe's own write of its
// report to standard output is, is made and kept to be reported after; one beyond what the probe
// keeps is counted as missed: the run never waits for itself.
TEST(Probe, MakesACallCaughtWhileItReportsWithoutWaiting)
{
    auto const& keyorder = support::program("keyorder");
    if (!support::callsCanBeCaught()) {
        GTEST_SKIP() << "the probe catches the calls where the machine lets it";
    }
    harness::Options options;
    options.env = {std::string(probe::fdVariable) + "=1", std::string(probe::callsVariable) + "=1"};
    auto const outcome = harness::run(keyorder.probed, "", options);
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.out.rfind("calls ", 0), 0U) << outcome.out;
    EXPECT_THAT(outcome.out, HasSubstr("\nmissed "));
    EXPECT_THAT(outcome.out, HasSubstr("\nw 41 ")) << "the program's own first write";
}

} // namespace
