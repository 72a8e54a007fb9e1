#include "compare.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

// The most pairs whose longest common sequence is worked out: 4M, 32 MB of table. Past it, what
// lies between the common start and the common end is shown as the first run's, then the
// second's.
constexpr std::size_t matchedAtMost = std::size_t{1} << 22;

// A row of output, its line end included, and the marks that came with it: at its bytes, after
// the first. The first row of a run holds the marks before any output, and no text.
struct Row {
    std::size_t from = 0;
    std::size_t to = 0;
    bool output = true;
    std::vector<std::size_t> marks; // their indices among the run's marks
};

std::vector<Row> rowsOf(std::string const& transcript, std::vector<Mark> const& marks)
{
    std::vector<Row> rows(1);
    rows.front().output = false;
    std::vector<std::size_t> ends = {0}; // the byte after each row
    for (std::size_t from = 0; from < transcript.size();) {
        std::size_t const end = std::min(transcript.find('\n', from), transcript.size() - 1) + 1;
        rows.push_back({from, end, true, {}});
        ends.push_back(end);
        from = end;
    }
    for (std::size_t m = 0; m < marks.size(); ++m) {
        if (marks[m].at > transcript.size()) {
            continue; // past what explain shows
        }
        // The row whose bytes the mark follows: the first whose end is at or after it.
        auto const row = std::lower_bound(ends.begin(), ends.end(), marks[m].at);
        rows.at(static_cast<std::size_t>(row - ends.begin())).marks.push_back(m);
    }
    return rows;
}

// What a mark is, whatever the run: its kind, what it says but for its numbers of the run (the
// blocks live), its cause or operation, and the text of its source line.
std::string alike(Mark const& mark)
{
    std::string said = mark.said;
    std::size_t const live = said.rfind(": ");
    if (mark.kind != Happening::Kind::Write && mark.kind != Happening::Kind::Read &&
        live != std::string::npos) {
        said.resize(live);
    }
    return std::string(kindName(mark.kind)) + "\n" + said + "\n" + mark.reason().why + "\n" +
           mark.reason().text;
}

// Each distinct text of both runs as a number, so that two things are compared once each is
// read, as two numbers.
class Keys {
  public:
    std::size_t of(std::string const& text)
    {
        return numbers_.emplace(text, numbers_.size()).first->second;
    }

  private:
    std::unordered_map<std::string, std::size_t> numbers_;
};

// The key of what `text` says of each of `items`.
template <class Item, class Text>
std::vector<std::size_t> keyed(Keys& keys, std::vector<Item> const& items, Text const& text)
{
    std::vector<std::size_t> keyed;
    keyed.reserve(items.size());
    for (Item const& item : items) {
        keyed.push_back(keys.of(text(item)));
    }
    return keyed;
}

// The pairs of the longest common sequence of two lists of keys, as (i, j) in order. Where the
// lists are too long to match whole, only their common start and end are matched.
std::vector<std::pair<std::size_t, std::size_t>> matched(std::vector<std::size_t> const& a,
                                                         std::vector<std::size_t> const& b)
{
    std::size_t const n = a.size();
    std::size_t const m = b.size();
    std::size_t start = 0;
    while (start < n && start < m && a[start] == b[start]) {
        ++start;
    }
    std::size_t end = 0;
    while (end < n - start && end < m - start && a[n - 1 - end] == b[m - 1 - end]) {
        ++end;
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t k = 0; k < start; ++k) {
        pairs.emplace_back(k, k);
    }
    std::size_t const rows = n - start - end;
    std::size_t const columns = m - start - end;
    if (rows * columns <= matchedAtMost) {
        // common[i * width + j]: the length of the longest common sequence of what follows i and j.
        std::size_t const width = columns + 1;
        std::vector<std::uint32_t> common((rows + 1) * width, 0);
        auto const same = [&](std::size_t i, std::size_t j) {
            return a[start + i] == b[start + j];
        };
        for (std::size_t i = rows; i-- > 0;) {
            for (std::size_t j = columns; j-- > 0;) {
                common[i * width + j] =
                    same(i, j) ? common[(i + 1) * width + j + 1] + 1
                               : std::max(common[(i + 1) * width + j], common[i * width + j + 1]);
            }
        }
        for (std::size_t i = 0, j = 0; i < rows && j < columns;) {
            if (same(i, j)) {
                pairs.emplace_back(start + i++, start + j++);
            } else if (common[(i + 1) * width + j] >= common[i * width + j + 1]) {
                ++i;
            } else {
                ++j;
            }
        }
    }
    for (std::size_t k = 0; k < end; ++k) {
        pairs.emplace_back(n - end + k, m - end + k);
    }
    return pairs;
}

// The marks of one row of each run, or of a row of one run alone, in order: `first` and `second`
// hold the marks' indices in their runs, and `keys` what each mark of each run is.
void addMarks(std::vector<Aligned>& shown, std::array<std::vector<std::size_t>, 2> const& keys,
              std::vector<std::size_t> const* first, std::vector<std::size_t> const* second)
{
    auto const one = [&](char sign, std::size_t mark) {
        Aligned line;
        line.sign = sign;
        line.run = sign == '+' ? 1 : 0;
        line.mark = mark;
        shown.push_back(line);
    };
    if (first == nullptr || second == nullptr) {
        for (std::size_t const mark : first != nullptr ? *first : *second) {
            one(first != nullptr ? '-' : '+', mark);
        }
        return;
    }
    auto const keysOf = [](std::vector<std::size_t> const& all,
                           std::vector<std::size_t> const& marks) {
        std::vector<std::size_t> row;
        row.reserve(marks.size());
        for (std::size_t const mark : marks) {
            row.push_back(all.at(mark));
        }
        return row;
    };
    auto const pairs = matched(keysOf(keys[0], *first), keysOf(keys[1], *second));
    std::size_t i = 0;
    std::size_t j = 0;
    for (auto const& [pi, pj] : pairs) {
        for (; i < pi; ++i) {
            one('-', first->at(i));
        }
        for (; j < pj; ++j) {
            one('+', second->at(j));
        }
        one(' ', first->at(i++));
        ++j;
    }
    for (; i < first->size(); ++i) {
        one('-', first->at(i));
    }
    for (; j < second->size(); ++j) {
        one('+', second->at(j));
    }
}

// A mark of one run alone that the other run made at another row: each of the two is said to
// have moved, paired in order, each of the first's with the first of the second's alike to it
// that is not paired yet.
void sayMoved(std::vector<Aligned>& shown, std::array<std::vector<Mark> const*, 2> const& marks,
              std::array<std::vector<std::size_t>, 2> const& keys)
{
    std::unordered_map<std::size_t, std::deque<std::size_t>> seconds; // by key, in order
    for (std::size_t k = 0; k < shown.size(); ++k) {
        if (!shown[k].row && shown[k].sign == '+') {
            seconds[keys[1].at(shown[k].mark)].push_back(k);
        }
    }
    for (Aligned& line : shown) {
        if (line.row || line.sign != '-') {
            continue;
        }
        auto const found = seconds.find(keys[0].at(line.mark));
        if (found == seconds.end() || found->second.empty()) {
            continue;
        }
        Aligned& other = shown[found->second.front()];
        found->second.pop_front();
        line.movedTo = marks[1]->at(other.mark).at;
        other.movedFrom = marks[0]->at(line.mark).at;
    }
}

} // namespace

std::vector<Aligned> alignedOf(std::string const& first, std::vector<Mark> const& firstMarks,
                               std::string const& second, std::vector<Mark> const& secondMarks)
{
    std::vector<Row> const a = rowsOf(first, firstMarks);
    std::vector<Row> const b = rowsOf(second, secondMarks);
    // The first row, of the marks before any output, is empty, as no row of output is.
    auto const textOf = [](std::string const& transcript) {
        return [&transcript](Row const& row) {
            return row.output ? transcript.substr(row.from, row.to - row.from) : std::string();
        };
    };
    Keys rowKeys;
    auto const pairs = matched(keyed(rowKeys, a, textOf(first)), keyed(rowKeys, b, textOf(second)));
    Keys markKeys;
    auto const text = [](Mark const& mark) { return alike(mark); };
    std::array<std::vector<std::size_t>, 2> const keys = {keyed(markKeys, firstMarks, text),
                                                          keyed(markKeys, secondMarks, text)};
    std::vector<Aligned> shown;
    auto const rowLine = [&](Row const& row, char sign) {
        if (row.output) {
            Aligned line;
            line.sign = sign;
            line.run = sign == '+' ? 1 : 0;
            line.row = true;
            line.from = row.from;
            line.to = row.to;
            shown.push_back(line);
        }
    };
    auto const alone = [&](Row const& row, char sign) {
        rowLine(row, sign);
        addMarks(shown, keys, sign == '-' ? &row.marks : nullptr,
                 sign == '+' ? &row.marks : nullptr);
    };
    std::size_t i = 0;
    std::size_t j = 0;
    for (auto const& [pi, pj] : pairs) {
        for (; i < pi; ++i) {
            alone(a[i], '-');
        }
        for (; j < pj; ++j) {
            alone(b[j], '+');
        }
        rowLine(a[i], ' ');
        addMarks(shown, keys, &a[i].marks, &b[j].marks);
        ++i;
        ++j;
    }
    for (; i < a.size(); ++i) {
        alone(a[i], '-');
    }
    for (; j < b.size(); ++j) {
        alone(b[j], '+');
    }
    sayMoved(shown, {&firstMarks, &secondMarks}, keys);
    return shown;
}

namespace {

// What a step is, whatever the run: its function and its line's text, or a fold's words.
std::string alike(Step const& step)
{
    return step.function + "\n" + (step.fold.empty() ? step.text : step.fold);
}

} // namespace

std::vector<AlignedStep> alignedStepsOf(std::vector<Step> const& first,
                                        std::vector<Step> const& second)
{
    std::vector<AlignedStep> aligned;
    auto const alone = [&](char sign, std::size_t step) {
        AlignedStep line;
        line.sign = sign;
        (sign == '-' ? line.first : line.second) = step;
        for (std::string const& change : (sign == '-' ? first : second).at(step).changes) {
            line.changes.push_back({sign, change});
        }
        aligned.push_back(std::move(line));
    };
    auto const both = [&](std::size_t i, std::size_t j) {
        AlignedStep line;
        line.first = i;
        line.second = j;
        std::vector<std::string> const& a = first[i].changes;
        std::vector<std::string> const& b = second[j].changes;
        std::size_t k = 0;
        std::size_t l = 0;
        Keys said;
        auto const text = [](std::string const& change) { return change; };
        for (auto const& [pk, pl] : matched(keyed(said, a, text), keyed(said, b, text))) {
            for (; k < pk; ++k) {
                line.changes.push_back({'-', a[k]});
            }
            for (; l < pl; ++l) {
                line.changes.push_back({'+', b[l]});
            }
            line.changes.push_back({' ', a[k++]});
            ++l;
        }
        for (; k < a.size(); ++k) {
            line.changes.push_back({'-', a[k]});
        }
        for (; l < b.size(); ++l) {
            line.changes.push_back({'+', b[l]});
        }
        aligned.push_back(std::move(line));
    };
    std::size_t i = 0;
    std::size_t j = 0;
    Keys steps;
    auto const text = [](Step const& step) { return alike(step); };
    for (auto const& [pi, pj] : matched(keyed(steps, first, text), keyed(steps, second, text))) {
        for (; i < pi; ++i) {
            alone('-', i);
        }
        for (; j < pj; ++j) {
            alone('+', j);
        }
        both(i++, j++);
    }
    for (; i < first.size(); ++i) {
        alone('-', i);
    }
    for (; j < second.size(); ++j) {
        alone('+', j);
    }
    return aligned;
}
