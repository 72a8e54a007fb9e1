#include "step_places.h"

#include <algorithm>

namespace {

// Where each line of `text` begins; the part after its last line end counts as a line, empty or
// not.
std::vector<std::size_t> lineStarts(std::string_view text)
{
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            starts.push_back(i + 1);
        }
    }
    return starts;
}

struct Lines {
    std::string_view text;
    std::vector<std::size_t> starts;

    explicit Lines(std::string_view of) : text(of), starts(lineStarts(of)) {}
    std::size_t count() const
    {
        return starts.size();
    }
    // Line `i` with its line end.
    std::string_view whole(std::size_t i) const
    {
        std::size_t const end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        return text.substr(starts[i], end - starts[i]);
    }
    // The length of line `i` without its line end.
    std::size_t length(std::size_t i) const
    {
        std::string_view const line = whole(i);
        return !line.empty() && line.back() == '\n' ? line.size() - 1 : line.size();
    }
};

} // namespace

LinePlaces placedLineForLine(std::string_view first, std::string_view second,
                             std::vector<std::size_t> const& at)
{
    Lines const one(first);
    Lines const two(second);
    std::size_t const fewer = std::min(one.count(), two.count());
    std::size_t before = 0; // lines alike from the start
    while (before < fewer && one.whole(before) == two.whole(before)) {
        ++before;
    }
    std::size_t after = 0; // and from the end, apart from those
    while (before + after < fewer &&
           one.whole(one.count() - 1 - after) == two.whole(two.count() - 1 - after)) {
        ++after;
    }
    bool const matched = one.count() == two.count();

    LinePlaces placed;
    for (std::size_t const byte : at) {
        if (byte > second.size()) {
            placed.at.push_back(first.size() + (byte - second.size()));
            continue;
        }
        std::size_t const line =
            static_cast<std::size_t>(std::upper_bound(two.starts.begin(), two.starts.end(), byte) -
                                     two.starts.begin()) -
            1;
        std::size_t const into = byte - two.starts[line];
        // Its line in the first output: the same where the outputs begin alike, or have as many
        // lines, counted from the end where they end alike.
        bool const fromEnd = line >= before && line >= two.count() - after;
        if (line >= before && !fromEnd && !matched) {
            placed.at.push_back(one.starts[before]);
            placed.apart = true;
            continue;
        }
        std::size_t const same = fromEnd ? line - two.count() + one.count() : line;
        // At the end of a line that differs, the step stands at the end of its counterpart.
        std::size_t const within =
            into >= two.length(line) ? one.length(same) : std::min(into, one.length(same));
        placed.at.push_back(one.starts[same] + within);
    }
    return placed;
}
