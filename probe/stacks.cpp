// The stacks in the allocation probe's report: each unwound where the program stands, and
// reported whole the first time, by its number after that, as addresses within their modules,
// which the reader of the report names.
#include "probe.h"
#include "probe_report.h"

#include <algorithm>
#include <cstdio>

#include <link.h>
#include <unwind.h>

#pragma GCC visibility push(hidden)

namespace alloc_probe {

// The stacks reported so far, each whole the first time and by its number after that, so that
// a loop's events cost one unwinding each and no lookup of symbols. Static and under the lock,
// as the line is; once the table is full, a new stack is reported whole every time.
class Stacks {
  public:
    // The number of `stack` among those reported, and whether it was new; -1 where it is new
    // and the table has no room left for it.
    long numberOf(Unwound const& stack, bool& added)
    {
        std::uint64_t hash = 14695981039346656037ULL; // FNV-1a over the addresses
        for (std::size_t i = 0; i < stack.count; ++i) {
            hash = (hash ^ stack.addresses.at(i)) * 1099511628211ULL;
        }
        hash |= 1; // 0 marks an empty slot
        for (std::size_t probe = 0; probe < slots; ++probe) {
            std::size_t const at = (hash + probe) % slots;
            Slot& slot = table_.at(at);
            if (slot.hash == 0) {
                if (used_ * 4 >= slots * 3) { // full enough: keep the lookups short
                    added = true;
                    return -1;
                }
                slot.hash = hash;
                slot.stack = stack;
                slot.number = static_cast<long>(used_++);
                added = true;
                return slot.number;
            }
            if (slot.hash == hash && slot.stack.count == stack.count &&
                std::equal(stack.addresses.begin(),
                           stack.addresses.begin() + static_cast<long>(stack.count),
                           slot.stack.addresses.begin())) {
                added = false;
                return slot.number;
            }
        }
        added = true;
        return -1;
    }

  private:
    static constexpr std::size_t slots = 2048;
    struct Slot {
        std::uint64_t hash = 0;
        long number = 0;
        Unwound stack;
    };
    std::array<Slot, slots> table_{};
    std::size_t used_ = 0;
};

Stacks reported;

// The program's own file, as the kernel names it, read once; the loader names it "".
char const* programPath()
{
    static std::array<char, 4096> path{};
    if (path.front() == '\0') {
        // readlink is one system call: it takes none of the C library's locks.
        ssize_t const length = readlink("/proc/self/exe", path.data(), path.size() - 1);
        path.at(length > 0 ? static_cast<std::size_t>(length) : 0) = '\0';
    }
    return path.front() == '\0' ? nullptr : path.data();
}

// The module that an address of code lies in: its path and the bias that the loader added to
// its addresses, so that the address less the bias is the one its file gives.
struct Module {
    char const* path = nullptr;
    std::uintptr_t bias = 0;
};

// Looked up without the loader's lock, which dladdr takes: a thread in dlopen holds that lock
// while a constructor of the library that it loads allocates and waits for the probe's, so the
// probe, which holds its own here, must never wait for the loader's. Its names of symbols are
// left to the reader of the report, which has the modules' files.
Module moduleOf(std::uintptr_t pc)
{
    Module module;
    void* const address = reinterpret_cast<void*>(pc); // NOLINT: a pc
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 35)
    dl_find_object found{};
    if (_dl_find_object(address, &found) != 0 || found.dlfo_link_map == nullptr) {
        return module;
    }
    module.bias = found.dlfo_link_map->l_addr;
    char const* const name = found.dlfo_link_map->l_name;
    module.path = name != nullptr && name[0] != '\0' ? name : programPath();
#else
    // Without a lookup free of locks: dladdr's, and its hold on the loader's lock.
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return module;
    }
    module.bias = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    module.path = info.dli_fname;
#endif
    return module;
}

// Kept out of line, so that the unwinder's first frame, its return here, is one address.
__attribute__((noinline)) void unwind(Unwound& into, bool interrupted, std::uintptr_t watched,
                                      bool* passed)
{
    // A stack of the thread's own, not a signal's, is read from the chain of frames where it can
    // be, as the unwinder would give it.
    bool const whole = !interrupted && passed == nullptr;
    void const* const frame = __builtin_frame_address(0);
    if (whole && walkedChain(into, frame)) {
        return;
    }
    struct Unwinding {
        Unwound* all;
        std::size_t interrupted; // the first frame that a signal interrupted, or the capacity
        std::uintptr_t watched;
        bool passed; // whether a later frame that a signal interrupted was at `watched`
    } unwinding{&into, into.addresses.size(), watched, false};
    into.count = 0;
    _Unwind_Backtrace(
        [](_Unwind_Context* context, void* data) {
            auto& state = *static_cast<Unwinding*>(data);
            Unwound& all = *state.all;
            if (all.count == all.addresses.size()) {
                return _URC_END_OF_STACK;
            }
            int exact = 0;
            all.addresses.at(all.count) = _Unwind_GetIPInfo(context, &exact);
            if (exact != 0 && state.interrupted == all.addresses.size()) {
                state.interrupted = all.count;
            } else if (exact != 0 && all.addresses.at(all.count) == state.watched) {
                state.passed = true;
            }
            ++all.count;
            return _URC_NO_REASON;
        },
        &unwinding);
    if (whole) {
        unwoundWhole(into, frame, unwinding.interrupted < into.count);
    }
    if (passed != nullptr) {
        *passed = unwinding.passed;
    }
    if (interrupted && unwinding.interrupted < into.count) {
        std::copy(into.addresses.begin() + static_cast<long>(unwinding.interrupted),
                  into.addresses.begin() + static_cast<long>(into.count), into.addresses.begin());
        into.count -= unwinding.interrupted;
    }
}

std::size_t appendStack(std::size_t length, Unwound const& stack)
{
    bool added = false;
    long const number = reported.numberOf(stack, added);
    if (number >= 0) {
        int const put =
            std::snprintf(line.data() + length, line.size() - length, probe::stackFormat, number);
        if (put < 0 || static_cast<std::size_t>(put) >= line.size() - length) {
            return length;
        }
        length += static_cast<std::size_t>(put);
    }
    for (std::size_t i = 0; added && i < stack.count && length < line.size(); ++i) {
        // A return address may lie past the end of its function, after a call that does not
        // return: the call itself, a byte before it, is in the function.
        std::uintptr_t const pc = stack.addresses.at(i) - (i == 0 ? 0 : 1);
        Module const module = moduleOf(pc);
        if (module.path == nullptr) {
            continue;
        }
        int const put =
            std::snprintf(line.data() + length, line.size() - length, probe::frameFormat,
                          static_cast<unsigned long>(stack.addresses.at(i) - module.bias));
        if (put < 0 || static_cast<std::size_t>(put) >= line.size() - length) {
            break;
        }
        length += static_cast<std::size_t>(put);
        // The path, which may hold any byte but a null, with those that would end a frame or
        // the line written as the reader undoes them.
        for (char const* c = module.path; *c != '\0' && length + 2 < line.size(); ++c) {
            if (*c == '\n' || *c == '\t' || *c == '\\') {
                line.at(length++) = '\\';
            }
            line.at(length++) = *c == '\n' ? 'n' : *c == '\t' ? 't' : *c;
        }
    }
    return length;
}

} // namespace alloc_probe

#pragma GCC visibility pop
