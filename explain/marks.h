// explain's view of a run: the transcript in rows of text, with a mark at the byte of each
// write, read, allocation and release, in the order in which they happened, each with its
// cause and source line where the run gave them.
#pragma once

#include "harness.h"
#include "trace.h"
#include "why.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

struct Happening {
    enum class Kind { Write, Read, Allocation, Release };
    Kind kind = Kind::Write;
    // Its reason in the list's reasons, which every happening made from one stack shares, since a
    // loop makes many; `none`: no reason.
    static constexpr std::uint32_t none = UINT32_MAX;
    std::uint32_t reason = none;
    // For an allocation or a release: the bytes that the program had printed by then, still in a
    // buffer, that reach the output later than at `at`, after bytes printed after it, or never
    // (buffered.h's apartBytes of them, with the buffers that hold them).
    std::uint32_t apart = 0;
    // For a release: whether it was by the other form of delete than its block's new.
    harness::Mismatch mismatch = harness::Mismatch::None;
    std::size_t at = 0;   // the byte of the transcript where it happened
    std::size_t size = 0; // what was written or read, or the size of the block
    long live = 0;        // for an allocation or a release: blocks live afterwards
    bool forked = false;  // an allocation or release of a child that the program forked
};

// What happened, in order, and their reasons, each once.
struct Happenings {
    std::vector<Happening> list;
    std::vector<std::shared_ptr<Reason const>> reasons;

    Happening const& operator[](std::size_t at) const
    {
        return list[at];
    }
    std::size_t size() const
    {
        return list.size();
    }
    // The reason of `happening`, or null.
    std::shared_ptr<Reason const> const& reasonOf(Happening const& happening) const;
};

// Without a trace, from the bytes of each write: a write came before an event exactly when it had
// reached standard output by then.
Happenings happeningsOf(std::vector<std::size_t> const& writes,
                        std::deque<harness::ProbeEvent> const& events);
// With one: in the order of their times. `terminal` says that standard output was one.
Happenings happeningsOf(std::string const& transcript, Traced const& traced,
                        std::deque<harness::ProbeEvent> const& events, bool terminal);

// A mark: where it is, what happened ("write 2 of 5, 24 bytes, buffer full"), its reason, and
// for allocations and releases the blocks live afterwards.
struct Mark {
    std::size_t at;
    Happening::Kind kind;
    std::string said;
    // Shared by every mark made from one stack, as a happening's is; null: no reason.
    std::shared_ptr<Reason const> because;
    long live;
    // For a fold, what it stands for; null for a mark of its own.
    std::shared_ptr<struct Fold const> fold;
    // The allocations and releases of the run before it, by which a step places it.
    std::size_t eventsBefore = 0;
    // The bytes written or read, or the size of each block; the blocks that it stands for; and
    // for a write or a read, its number among those of its kind and how many there are (0 where
    // they are not numbered).
    std::size_t size = 0;
    std::size_t count = 1;
    std::size_t number = 0;
    std::size_t of = 0;
    // Its reason, empty where it has none.
    Reason const& reason() const;
    bool forked = false; // an allocation or release of a child that the program forked
    harness::Mismatch mismatch = harness::Mismatch::None; // as the happening's
};

// A fold: the marks alike to those just before it that it stands for, how many in all, the
// first of them (at most foldListed), for a view that can open the fold, and the byte of each
// write among them.
struct Fold {
    std::size_t count = 0;
    std::array<std::size_t, 4> kinds{}; // of them, by Happening::Kind: writes, reads, ...
    std::size_t passes = 0;             // the loop's passes that it stands for
    std::size_t from = 0;               // the bytes of its first mark and of its last
    std::size_t to = 0;
    std::vector<Mark> listed;
    std::vector<std::size_t> writesAt;
    // The end of what it says, over which bytes its marks fall ("all at byte 24").
    std::string place;
};

// The passes of a loop that a fold shows before it folds the rest, and the passes that a run
// needs beyond those to be folded.
inline constexpr std::size_t passesShown = 3;
inline constexpr std::size_t foldedAtLeast = 3;

// A loop's passes from one place on: how long one pass is, and how many come in a row.
struct Passes {
    std::size_t length = 0; // none repeats
    std::size_t count = 0;
};

// The pass of at most `longest` items that repeats furthest from item `at` of `size`, the
// shortest where two reach as far, by `alike(a, b)`, whether items a and b are alike. A pass
// that comes once is no loop, however long.
template <typename Alike>
Passes passesFrom(std::size_t at, std::size_t size, std::size_t longest, Alike const& alike)
{
    Passes best;
    for (std::size_t length = 1; length <= longest && at + 2 * length <= size; ++length) {
        auto const repeats = [&](std::size_t from) {
            for (std::size_t k = 0; k < length; ++k) {
                if (!alike(at + k, from + k)) {
                    return false;
                }
            }
            return true;
        };
        std::size_t count = 1;
        while (at + (count + 1) * length <= size && repeats(at + count * length)) {
            ++count;
        }
        if (count > 1 && count * length > best.count * best.length) {
            best = {length, count};
        }
    }
    return best;
}

// The marks that an opened fold lists at most.
inline constexpr std::size_t foldListed = 1000;

// The marks of `happenings` up to byte `upTo` of `transcript`, each numbered among those of its
// kind where `numbered` says so. Allocations or releases of one size at one byte, for one reason
// and from one line, fold into one mark. A run of marks that repeats, one mark or a few in turn
// with the same kind, cause, operation and source line (and block size), as a loop makes, shows
// its first passes, then one mark that counts the rest and says over which bytes they fall;
// marks with neither a cause nor a source line are never folded.
// `beyond` counts the writes and reads of the run that are not among `happenings`, as those
// past what explain shows, for the totals by which the marks are numbered.
struct Beyond {
    std::size_t writes = 0;
    std::size_t reads = 0;
};
// `splitAt` lists, in order, counts of allocations and releases before which a mark of many
// must end, as a step stands between them: each allocation under the step that made it.
std::vector<Mark> marksOf(Happenings const& happenings, std::string const& transcript,
                          std::size_t upTo, bool numbered, Beyond beyond = {},
                          std::vector<std::size_t> const& splitAt = {});
// What a happening of `kind` is called: "write", "read", "allocation" or "release".
char const* kindName(Happening::Kind kind);

// A count with its thousands grouped: "48,890".
std::string grouped(std::size_t count);
