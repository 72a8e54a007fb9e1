// The probe's report as the harness reads it: each kind of its lines, in pieces cut anywhere,
// within the bounds that the reader keeps, and a line cut short or malformed.
#include "harness.h"
#include "probe_report.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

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

} // namespace
