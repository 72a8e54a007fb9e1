#include "marks.h"

#include <algorithm>
#include <ostream>
#include <string_view>

namespace {

constexpr std::size_t width = 100; // no line of explain's output is longer

// Writes `bytes` of the transcript as text rows. A line end shows as $, so trailing blanks show,
// and a row that stops before its line ends (at a mark, or at the width) ends in a backslash.
void text(std::ostream& out, std::string_view bytes)
{
    std::string row;
    auto const endRow = [&](char const* end) {
        out << "  | " << row << end << "\n";
        row.clear();
    };
    for (char const c : bytes) {
        if (c == '\n') {
            endRow("$");
            continue;
        }
        std::string const shown = harness::visible(std::string_view(&c, 1));
        if (4 + row.size() + shown.size() + 1 > width) {
            endRow("\\");
        }
        row += shown;
    }
    if (!row.empty()) {
        endRow("\\");
    }
}

std::string allocationMark(harness::ProbeEvent const& event, long count)
{
    return std::to_string(count) + (event.allocated ? " allocated, " : " released, ") +
           std::to_string(event.size) + (count == 1 ? " bytes: " : " bytes each: ") +
           std::to_string(event.live) + " live";
}

} // namespace

std::vector<Mark> marksOf(std::vector<std::string> const& writes,
                          std::vector<harness::ProbeEvent> const& events)
{
    std::vector<Mark> result;
    std::size_t end = 0;
    std::size_t next = 0;
    auto const writeMark = [&] {
        std::size_t const size = writes[next].size();
        end += size;
        ++next;
        result.push_back({end, "write " + std::to_string(next) + " of " +
                                   std::to_string(writes.size()) + ", " + std::to_string(size) +
                                   (size == 1 ? " byte" : " bytes")});
    };
    for (std::size_t i = 0; i < events.size();) {
        auto const& first = events[i];
        long count = 0;
        for (; i < events.size() && events[i].allocated == first.allocated &&
               events[i].size == first.size && events[i].written == first.written &&
               events[i].reached == first.reached;
             ++i) {
            ++count;
        }
        while (next < writes.size() && first.reached >= 0 &&
               end + writes[next].size() <= static_cast<std::size_t>(first.reached)) {
            writeMark();
        }
        result.push_back({static_cast<std::size_t>(std::max(first.written, 0L)),
                          allocationMark(events[i - 1], count)});
    }
    while (next < writes.size()) {
        writeMark();
    }
    return result;
}

// The transcript with its marks; the last write's mark is at its very end.
void show(std::ostream& out, std::string const& transcript, std::vector<Mark> const& marks,
          bool dim)
{
    std::size_t at = 0;
    for (auto const& mark : marks) {
        if (mark.at > at) {
            text(out, std::string_view(transcript).substr(at, mark.at - at));
            at = mark.at;
        }
        out << (dim ? "\033[2m" : "") << "  @ byte " << mark.at << ": " << mark.text
            << (dim ? "\033[0m" : "") << "\n";
    }
}
