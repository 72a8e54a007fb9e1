// The probe's table of the blocks that its operator new made: each block's size and the form of
// new that made it, kept apart from the block, which is exactly what the C library gives, so
// that a program that hands a block of new to free, or one of malloc to delete, meets what it
// meets in a plain run. An open-addressing table by address, in memory that the probe maps
// itself, since it is filled from inside the program's calls of new; under the probe's lock.
#include "probe.h"

#include <array>

#include <sys/mman.h>

#pragma GCC visibility push(hidden)

namespace alloc_probe {

namespace {

struct Slot {
    std::uintptr_t address = 0;  // 0 where the slot is free
    std::size_t sizeAndForm = 0; // the size, shifted left, and 1 for new[]
};

struct Table {
    Slot* slots = nullptr;
    std::size_t capacity = 0; // a power of two
    std::size_t used = 0;
    bool busy = false; // set while the table changes, against a handler that interrupts it
};
Table table;

// The blocks made while the table was changing, as by a handler that interrupted the change, or
// in a child that a fork from such a handler made, where the change never ends: a few, apart.
std::array<Slot, 64> aside{};
std::size_t asideUsed = 0;

constexpr std::size_t firstCapacity = 4096;

std::size_t home(std::uintptr_t address, std::size_t capacity)
{
    // Fibonacci hashing of the address, whose lowest bits the alignment of a block makes zero.
    return static_cast<std::size_t>(((address >> 4U) * 0x9e3779b97f4a7c15ULL) >> 20U) &
           (capacity - 1);
}

Slot* mapSlots(std::size_t capacity)
{
    void* const memory = mmap(nullptr, capacity * sizeof(Slot), PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : static_cast<Slot*>(memory);
}

// Where `address` is, or the free slot where it goes.
std::size_t find(Slot const* slots, std::size_t capacity, std::uintptr_t address)
{
    std::size_t at = home(address, capacity);
    while (slots[at].address != 0 && slots[at].address != address) { // NOLINT: mapped array
        at = (at + 1) & (capacity - 1);
    }
    return at;
}

// Keeps the table at most half full: a new map twice as large, filled from the old one.
bool roomForOneMore()
{
    if (table.slots != nullptr && 2 * (table.used + 1) <= table.capacity) {
        return true;
    }
    std::size_t const capacity = table.slots == nullptr ? firstCapacity : 2 * table.capacity;
    Slot* const slots = mapSlots(capacity);
    if (slots == nullptr) {
        return false;
    }
    for (std::size_t i = 0; i < table.capacity; ++i) {
        Slot const& old = table.slots[i]; // NOLINT: mapped array
        if (old.address != 0) {
            slots[find(slots, capacity, old.address)] = old; // NOLINT: as above
        }
    }
    if (table.slots != nullptr) {
        munmap(table.slots, table.capacity * sizeof(Slot));
    }
    table.slots = slots;
    table.capacity = capacity;
    return true;
}

} // namespace

bool remember(void* block, std::size_t size, bool array)
{
    if (table.busy) {
        if (asideUsed == aside.size()) {
            return false;
        }
        aside.at(asideUsed++) = {reinterpret_cast<std::uintptr_t>(block),
                                 (size << 1U) | (array ? 1U : 0U)};
        return true;
    }
    table.busy = true;
    bool const room = roomForOneMore();
    if (room) {
        auto const address = reinterpret_cast<std::uintptr_t>(block);
        Slot& slot = table.slots[find(table.slots, table.capacity, address)]; // NOLINT: mapped
        // A block that the program handed to free, whose address malloc gave again, is replaced.
        table.used += slot.address == 0 ? 1 : 0;
        slot = {address, (size << 1U) | (array ? 1U : 0U)};
    }
    table.busy = false;
    return room;
}

KnownBlock forget(void* block)
{
    auto const address = reinterpret_cast<std::uintptr_t>(block);
    for (std::size_t i = 0; i < asideUsed; ++i) {
        if (aside.at(i).address == address) {
            KnownBlock const known{true, aside.at(i).sizeAndForm >> 1U,
                                   (aside.at(i).sizeAndForm & 1U) != 0};
            aside.at(i) = aside.at(--asideUsed);
            return known;
        }
    }
    if (table.busy || table.slots == nullptr) {
        return {};
    }
    std::size_t const mask = table.capacity - 1;
    std::size_t const at = find(table.slots, table.capacity, address);
    Slot* const slots = table.slots;
    if (slots[at].address == 0) { // NOLINT: mapped array
        return {};
    }
    table.busy = true;
    KnownBlock const known{true, slots[at].sizeAndForm >> 1U,  // NOLINT: as above
                           (slots[at].sizeAndForm & 1U) != 0}; // NOLINT: as above
    // Linear probing's deletion: each slot further on that would no longer be found moves back
    // into the hole, which leaves no marks of deleted slots to probe past.
    std::size_t hole = at;
    for (std::size_t next = (at + 1) & mask; slots[next].address != 0; // NOLINT: as above
         next = (next + 1) & mask) {
        std::size_t const wanted = home(slots[next].address, table.capacity); // NOLINT
        // Whether `wanted` lies cyclically in (hole, next]: then the slot stays where it is.
        bool const stays =
            hole <= next ? hole < wanted && wanted <= next : hole < wanted || wanted <= next;
        if (!stays) {
            slots[hole] = slots[next]; // NOLINT: as above
            hole = next;
        }
    }
    slots[hole] = Slot{}; // NOLINT: as above
    --table.used;
    table.busy = false;
    return known;
}

} // namespace alloc_probe

#pragma GCC visibility pop
