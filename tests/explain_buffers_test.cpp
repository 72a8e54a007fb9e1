// Each mark stands at the byte where the output stood, whichever buffers the program mixes, and
// each write's cause is the buffering that the program gave its output, read from the stream as
// the write was made. Each fixture is run plainly, its writes recorded one by one, and under
// explain, built by explain and loaded with the probe, whose marks are read from --json.
#include "explaining.h"
#include "support.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using explaining::explainOptions;
using support::MarkSeen;

// The line end that C stdio writes at once on standard output made line-buffered.
std::string const lineBuffered = "line end: stdout is line-buffered";
std::string const unbuffered = "stdout is unbuffered: each call is written at once";
std::string const unitbuf = "std::unitbuf: every insertion is flushed";

TEST(Buffers, EachMarkAtItsByteAndEachWriteWithTheCauseOfItsBuffering)
{
    SKIP_UNDER_EMULATOR(); // the writes are caught from inside, and its shell is the host's
    if (!support::callsCanBeCaught()) {
        GTEST_SKIP() << "the probe cannot catch the writes here";
    }
    struct Case {
        char const* name;
        char const* plain;               // built as a learner's is
        std::vector<std::string> causes; // of its writes, in order
        // The allocations, each at the byte right after the text that the program printed
        // last before it, where that text reaches the output next.
        std::vector<std::string> allocatedAfter;
    };
    std::vector<Case> const cases = {
        {"unsynced",
         UNSYNCED_PLAIN_PATH,
         {"std::ostream::flush", "std::ostream::flush", "end of the run"},
         {"from C++\n"}},
        {"linebuffered", LINEBUFFERED_PLAIN_PATH, {lineBuffered, lineBuffered}, {"half "}},
        {"unbuffered", UNBUFFERED_PLAIN_PATH, {unbuffered, unbuffered}, {"by C\n"}},
        {"unitbuf", UNITBUF_PLAIN_PATH, {unitbuf, unitbuf}, {"kept to the end\n"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        harness::Options plainly;
        plainly.sink = harness::Sink::Records;
        harness::Outcome const plain = harness::run(c.plain, "", plainly);
        ASSERT_EQ(plain.exitCode, 0) << plain.err;
        std::string transcript;
        std::vector<long long> writtenTo;
        for (auto const& write : plain.writes) {
            transcript += write;
            writtenTo.push_back(static_cast<long long>(transcript.size()));
        }
        // Its source as explain builds it, with the C++ library that explain builds a learner's
        // file with, where that is the plain build's; and the plain build with the probe loaded.
        std::vector<std::vector<std::string>> ways;
        if (!PROGRAMS_USE_LIBCXX) {
            ways.push_back({std::string(DATA_DIR) + "/" + c.name + ".cpp"});
        }
        if (PRELOAD_PROBE) {
            ways.push_back({"--run", c.plain});
        }
        for (auto way : ways) {
            SCOPED_TRACE(way.back());
            way.insert(way.begin(), "--json");
            harness::Outcome const explained = harness::run(EXPLAIN_PATH, "", explainOptions(way));
            ASSERT_EQ(explained.exitCode, 0) << explained.err;
            EXPECT_EQ(support::outputOf(explained.out), transcript);
            std::vector<MarkSeen> const marks = support::marksOf(explained.out);
            for (std::size_t m = 1; m < marks.size(); ++m) {
                EXPECT_LE(marks[m - 1].at, marks[m].at) << marks[m - 1] << "\nthen " << marks[m];
            }
            std::vector<long long> at;
            std::vector<std::string> causes;
            for (auto const& write : support::ofEvent(marks, "write")) {
                at.push_back(write.at);
                causes.push_back(write.cause);
            }
            EXPECT_EQ(at, writtenTo);
            EXPECT_EQ(causes, c.causes);
            // The program's own blocks: those that its own lines make.
            std::vector<MarkSeen> allocations = support::ofEvent(marks, "allocation");
            allocations.erase(std::remove_if(allocations.begin(), allocations.end(),
                                             [](MarkSeen const& mark) {
                                                 return mark.cause.find("make_unique") ==
                                                        std::string::npos;
                                             }),
                              allocations.end());
            ASSERT_EQ(allocations.size(), c.allocatedAfter.size());
            for (std::size_t a = 0; a < allocations.size(); ++a) {
                std::string const& text = c.allocatedAfter[a];
                ASSERT_NE(transcript.find(text), std::string::npos) << text;
                EXPECT_EQ(allocations[a].at,
                          static_cast<long long>(transcript.find(text) + text.size()))
                    << allocations[a];
            }
        }
    }
}

} // namespace
