// A stack read from the chain of frame pointers, where that chain gives exactly the frames that
// the unwinder gives, at a fraction of its cost: in a program whose own code, and the probe's,
// keeps a frame pointer in every function (explain builds them so, and says so by defining
// ALLOC_PROBE_FRAME_CHAIN), and never in a build linked fully static, one with the C or C++
// library linked into it, or a program built elsewhere, whose code may keep none.
//
// Each frame of such code holds the caller's frame pointer and then its own return address
// (x86-64: [rbp] and [rbp+8]; aarch64: [x29] and [x29+8]), which is where the unwinder's tables
// find them too. The walk follows the chain while each return address lies in the program's own
// code, so that the frame it returns to keeps the chain as well. Where a return address leaves
// that code, into the C library's start of main or of a thread, the frames from there on are
// the ones that the unwinder gave before from the same return at the same place in the stack,
// kept the first time: the outermost frames of a stack, which no later call changes. Anywhere
// else the walk gives up, and the unwinder unwinds: a frame of another library between (a
// callback from qsort, a std::function's call made in libstdc++), a signal's frame, a chain that
// does not rise.
#include "probe.h"
#include "probe_report.h"

#include <algorithm>
#include <cstring>

#include <elf.h>
#include <link.h>
#include <sys/auxv.h>

#pragma GCC visibility push(hidden)

namespace alloc_probe {

namespace {

#if defined(ALLOC_PROBE_FRAME_CHAIN) && !defined(ALLOC_PROBE_STATIC) &&                            \
    !defined(ALLOC_PROBE_PRELOADED) && (defined(__x86_64__) || defined(__aarch64__))
constexpr bool chained = true;
#else
constexpr bool chained = false;
#endif

// The executable code of the program's own file, [first, last), found before main; empty until
// then, and where it cannot be told.
std::uintptr_t textFirst = 0;
std::uintptr_t textLast = 0;

bool inText(std::uintptr_t address)
{
    return address >= textFirst && address < textLast;
}

// Read from the program's headers, which the kernel hands every process: no lock is taken.
__attribute__((constructor(102))) void findText()
{
    if (!chained) {
        return;
    }
    auto const* const headers = reinterpret_cast<ElfW(Phdr) const*>( // NOLINT: the kernel's
        getauxval(AT_PHDR));
    std::size_t const count = getauxval(AT_PHNUM);
    if (headers == nullptr) {
        return;
    }
    std::uintptr_t bias = 0;
    bool biased = false;
    for (std::size_t i = 0; i < count; ++i) {
        if (headers[i].p_type == PT_PHDR) { // NOLINT: an array of the kernel's
            bias = reinterpret_cast<std::uintptr_t>(headers) - headers[i].p_vaddr; // NOLINT
            biased = true;
        }
    }
    // The one executable segment that holds the probe's own code; with another beside it, the
    // code is not all told apart, and nothing is walked.
    auto const self = reinterpret_cast<std::uintptr_t>(&findText); // NOLINT: a function's address
    int executable = 0;
    for (std::size_t i = 0; biased && i < count; ++i) {
        ElfW(Phdr) const& header = headers[i]; // NOLINT: an array of the kernel's
        if (header.p_type == PT_LOAD && (header.p_flags & PF_X) != 0) {
            ++executable;
            std::uintptr_t const first = bias + header.p_vaddr;
            if (self >= first && self < first + header.p_memsz) {
                textFirst = first;
                textLast = first + header.p_memsz;
            }
        }
    }
    // The C and the C++ library keep no frame pointers: linked into the program, as by -static
    // or -static-libstdc++ in CXXFLAGS, their code would lie in its own, and the program is only
    // unwound. Asked once, before any thread of the program's, as the loader finds them.
    bool loaded = false;
    for (std::size_t i = 0; biased && i < count; ++i) {
        loaded |= headers[i].p_type == PT_INTERP; // NOLINT: an array of the kernel's
    }
    for (char const* name : {"malloc", "_ZSt15get_new_handlerv"}) {
        auto const found = reinterpret_cast<std::uintptr_t>(dlsym(RTLD_DEFAULT, name)); // NOLINT
        loaded = loaded && found != 0 && !inText(found);
    }
    if (executable != 1 || !loaded) {
        textFirst = 0;
        textLast = 0;
    }
}

// The first frame that the unwinder gives, its return into unwind() from _Unwind_Backtrace: the
// same in every stack, learned from the first one unwound.
std::uintptr_t firstFrame = 0;

// The outermost frames of a stack, from the return out of the program's code on, as the
// unwinder gave them, by where that return was read, what it returns to and the frame pointer
// saved beside it, which together are all that the unwinder goes on from there. Under the lock;
// a signal handler that reads them while its thread fills one finds it not yet whole.
struct Root {
    std::uintptr_t slot = 0;
    std::uintptr_t returns = 0;
    std::uintptr_t saved = 0;
    std::size_t count = 0;
    std::array<std::uintptr_t, 8> frames{};
    bool volatile whole = false;
};
std::array<Root, 32> roots;
std::size_t nextRoot = 0;

// Where the walk left the program's code.
struct Edge {
    std::uintptr_t slot = 0;
    std::uintptr_t returns = 0;
    std::uintptr_t saved = 0;
};

enum class Walk { Full, Left, Broken };

// The chain from `frame` on, into `into` after its first frame: until it is full, it leaves the
// program's code (at `edge`), or a frame pointer does not rise as the stack does.
Walk walk(Unwound& into, void const* frame, Edge& edge)
{
    constexpr std::uintptr_t largestFrame = std::uintptr_t{1} << 24;
    into.addresses.at(0) = firstFrame;
    into.count = 1;
    auto at = reinterpret_cast<std::uintptr_t>(frame); // NOLINT: a frame's address
    for (;;) {
        if (into.count == into.addresses.size()) {
            return Walk::Full;
        }
        auto const* const record = reinterpret_cast<std::uintptr_t const*>(at); // NOLINT
        std::uintptr_t const next = record[0];                                  // NOLINT
        std::uintptr_t const returns = record[1];                               // NOLINT
        if (!inText(returns)) {
            edge = {at + sizeof(std::uintptr_t), returns, next};
            return Walk::Left;
        }
        into.addresses.at(into.count++) = returns;
        if (next <= at || next - at > largestFrame || next % sizeof(std::uintptr_t) != 0) {
            return Walk::Broken;
        }
        at = next;
    }
}

Root const* rootAt(Edge const& edge)
{
    for (Root const& root : roots) {
        if (root.whole && root.slot == edge.slot && root.returns == edge.returns &&
            root.saved == edge.saved) {
            return &root;
        }
    }
    return nullptr;
}

// The whole stack from the chain, where it can be had so.
bool walked(Unwound& into, void const* frame)
{
    if (firstFrame == 0 || textFirst == 0) {
        return false;
    }
    Edge edge;
    Walk const how = walk(into, frame, edge);
    if (how == Walk::Full) {
        return true;
    }
    Root const* const root = how == Walk::Left ? rootAt(edge) : nullptr;
    if (root == nullptr) {
        return false;
    }
    std::size_t const fits = std::min(root->count, into.addresses.size() - into.count);
    std::copy(root->frames.begin(), root->frames.begin() + static_cast<long>(fits),
              into.addresses.begin() + static_cast<long>(into.count));
    into.count += fits;
    return true;
}

// Keeps the frames of `whole` from the walk's edge on, where they are a stack's outermost: the
// walk agrees with the unwinder up to there, the unwinder went on to the stack's end, and none
// of what follows lies in the program's code again but for a return into its entry point (its
// _start, which called the C library's start of main), a few bytes past that point.
void keepRoot(Unwound const& whole, Unwound const& chain, Edge const& edge)
{
    std::size_t const from = chain.count;
    if (from >= whole.count || whole.count == whole.addresses.size() ||
        whole.count - from > Root{}.frames.size() || whole.addresses.at(from) != edge.returns ||
        !std::equal(chain.addresses.begin(), chain.addresses.begin() + static_cast<long>(from),
                    whole.addresses.begin()) ||
        rootAt(edge) != nullptr) {
        return;
    }
    constexpr std::uintptr_t entryCode = 64;
    std::uintptr_t const entry = getauxval(AT_ENTRY);
    for (std::size_t i = from; i < whole.count; ++i) {
        std::uintptr_t const address = whole.addresses.at(i);
        if (inText(address) && !(address > entry && address - entry <= entryCode)) {
            return;
        }
    }
    Root& root = roots.at(nextRoot);
    nextRoot = (nextRoot + 1) % roots.size();
    root.whole = false;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    root.slot = edge.slot;
    root.returns = edge.returns;
    root.saved = edge.saved;
    root.count = whole.count - from;
    std::copy(whole.addresses.begin() + static_cast<long>(from),
              whole.addresses.begin() + static_cast<long>(whole.count), root.frames.begin());
    std::atomic_signal_fence(std::memory_order_seq_cst);
    root.whole = true;
}

// With checkWalkVariable set: each stack is unwound and walked both, and what differs said on
// standard error, with the counts at exit.
struct Checked {
    long stacks = 0;
    long walked = 0;
    long differ = 0;
};
Checked checked;

void say(char const* text, std::size_t length)
{
    while (length > 0) {
        ssize_t const put = write(STDERR_FILENO, text, length);
        if (put <= 0) {
            return;
        }
        text += put; // NOLINT: within the text
        length -= static_cast<std::size_t>(put);
    }
}

void sayStack(char const* name, Unwound const& stack)
{
    std::array<char, 64 * 20 + 32> text{};
    int length = std::snprintf(text.data(), text.size(), "  %s:", name);
    for (std::size_t i = 0; i < stack.count && length > 0; ++i) {
        length +=
            std::snprintf(text.data() + length, text.size() - static_cast<std::size_t>(length),
                          " %lx", static_cast<unsigned long>(stack.addresses.at(i)));
    }
    if (length > 0 && static_cast<std::size_t>(length) + 1 < text.size()) {
        text.at(static_cast<std::size_t>(length++)) = '\n';
        say(text.data(), static_cast<std::size_t>(length));
    }
}

void check(Unwound const& whole, void const* frame)
{
    Unwound chain;
    bool const taken = walked(chain, frame);
    ++checked.stacks;
    checked.walked += taken ? 1 : 0;
    if (taken && (chain.count != whole.count ||
                  !std::equal(chain.addresses.begin(),
                              chain.addresses.begin() + static_cast<long>(chain.count),
                              whole.addresses.begin()))) {
        if (++checked.differ <= 3) {
            char const* const heading = "alloc_probe: the walked stack differs\n";
            say(heading, std::strlen(heading));
            sayStack("unwound", whole);
            sayStack("walked", chain);
        }
    }
}

__attribute__((destructor)) void sayChecked()
{
    if (settings().checkWalk) {
        std::array<char, 128> text{};
        int const length = std::snprintf(text.data(), text.size(), probe::checkedWalkFormat,
                                         checked.stacks, checked.walked, checked.differ);
        if (length > 0) {
            say(text.data(), std::min(static_cast<std::size_t>(length), text.size() - 1));
        }
    }
}

} // namespace

bool walkedChain(Unwound& into, void const* frame)
{
    return chained && !settings().checkWalk && walked(into, frame);
}

void unwoundWhole(Unwound const& whole, void const* frame, bool signalled)
{
    if (!chained) {
        return;
    }
    if (firstFrame == 0 && whole.count > 0 && !signalled) {
        firstFrame = whole.addresses.at(0);
    }
    if (settings().checkWalk) {
        check(whole, frame);
    }
    if (signalled || firstFrame == 0 || textFirst == 0) {
        return;
    }
    Unwound chain;
    Edge edge;
    if (walk(chain, frame, edge) == Walk::Left) {
        keepRoot(whole, chain, edge);
    }
}

} // namespace alloc_probe

#pragma GCC visibility pop
