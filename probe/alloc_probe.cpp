// The allocation probe: a replacement of the global operator new and operator delete, linked
// into the probed builds of the programs only. It reports every allocation and release as it
// happens, with the byte of standard output it happened at, and can make one allocation fail as
// if memory had run out. probe_report.h gives the environment it reads and the report's lines.
#include "probe.h"
#include "probe_report.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#pragma GCC visibility push(hidden)

namespace alloc_probe {

// The alignment of memory from a plain new, which malloc gives.
constexpr std::align_val_t plain{alignof(std::max_align_t)};

// Every block carries its size in a header of its own, so that a release can report it, and
// before the size, which form of new made it, so that a release by the other form of delete is
// told; the header keeps the block's alignment.
std::size_t headerFor(std::align_val_t alignment)
{
    auto const align = static_cast<std::size_t>(alignment);
    return align < alignof(std::max_align_t) ? alignof(std::max_align_t) : align;
}
static_assert(alignof(std::max_align_t) >= 2 * sizeof(std::size_t), "room for size and form");

// The form of new that made a block, as its header holds it: words that no other memory is
// likely to hold just before a block.
enum class Form : std::size_t { Single = 0x70726f6265736e67, Array = 0x70726f6265617272 };

std::size_t* sizeOf(void* memory)
{
    return static_cast<std::size_t*>(memory) - 1;
}

// The form in the header of `memory`, read before it is known to be the probe's block: a block
// from malloc has the C library's own words there.
__attribute__((no_sanitize("address"))) std::size_t formOf(void* memory)
{
    return *(static_cast<std::size_t volatile*>(memory) - 2);
}

// Allocates as the library's operator new does: when there is no memory, it calls the new
// handler, which may make some, end the program or throw, and tries again; with no handler, it
// throws. The failure that the probe makes is one such lack of memory.
void* allocate(std::size_t size, std::align_val_t alignment, Form form)
{
    long const failAt = settings().failAt;
    long const number = ++allocations;
    std::size_t const header = headerFor(alignment);
    // A request too large to count with its header finds no memory, as it finds none from the
    // library's own operator new, and never a block smaller than was asked for.
    bool const tooLarge = size > std::numeric_limits<std::size_t>::max() - 2 * header;
    std::size_t const bytes =
        tooLarge ? 0 : (header + (size == 0 ? 1 : size) + header - 1) / header * header;
    for (bool fail = tooLarge || number == failAt;; fail = tooLarge) {
        void* const block = fail ? nullptr
                            : header == alignof(std::max_align_t)
                                ? std::malloc(bytes)
                                : std::aligned_alloc(header, bytes);
        if (block != nullptr) {
            auto* const memory = static_cast<std::byte*>(block) + header;
            *sizeOf(memory) = size;
            *(sizeOf(memory) - 1) = static_cast<std::size_t>(form);
            countEvent(probe::allocated, size, writtenSoFar());
            return memory;
        }
        std::new_handler const handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

// What a nothrow operator new gives: the block, or none where the throwing one throws.
template <typename Allocate>
void* orNull(Allocate allocate) noexcept
{
    try {
        return allocate();
    } catch (std::bad_alloc const&) {
        return nullptr;
    }
}

// Allocates as the library's own operator new does, unseen: for a program with operators of its
// own, whose blocks the probe must neither count nor mark.
void* plainAllocate(std::size_t size, std::align_val_t alignment)
{
    auto const align = static_cast<std::size_t>(alignment);
    bool const aligned = align > alignof(std::max_align_t);
    std::size_t const bytes = size == 0 ? 1 : size;
    // aligned_alloc asks for a multiple of the alignment; one that would wrap finds no memory.
    std::size_t const rounded = (bytes + align - 1) / align * align;
    for (;;) {
        void* const block = !aligned          ? std::malloc(bytes)
                            : rounded < bytes ? nullptr
                                              : std::aligned_alloc(align, rounded);
        if (block != nullptr) {
            return block;
        }
        std::new_handler const handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

// Releases a block by the form of delete given. The size reported is the one handed to a sized
// delete, where the library hands one, so that it can be checked against the size allocated;
// else the block's own. A release by the other form than the block's new reports the block's
// own size: what a sized delete is handed then is the size of another object than the block.
// A block whose header holds no form of the probe's, as one released before, is released as
// ever, its release not told apart.
void release(void* memory, Form form, std::align_val_t alignment = plain,
             std::size_t handed = 0) noexcept
{
    if (memory == nullptr) {
        return;
    }
    std::size_t const made = formOf(memory);
    char const kind = made == static_cast<std::size_t>(Form::Single) && form == Form::Array
                          ? probe::arrayDeleteOfSingle
                      : made == static_cast<std::size_t>(Form::Array) && form == Form::Single
                          ? probe::deleteOfArray
                          : probe::released;
    std::size_t const size = handed != 0 && kind == probe::released ? handed : *sizeOf(memory);
    if (kind != probe::released || made == static_cast<std::size_t>(form)) {
        *(sizeOf(memory) - 1) = 0; // no form of the probe's once it is released
    }
    std::free(static_cast<std::byte*>(memory) - headerFor(alignment));
    countEvent(kind, size, writtenSoFar());
}

} // namespace alloc_probe

#pragma GCC visibility pop

// The sized forms of delete, which a compiler declares only where sized deallocation is on: the
// probe defines them whatever the compiler's setting, and asks which form the program has.
void operator delete(void* memory, std::size_t size) noexcept;
void operator delete[](void* memory, std::size_t size) noexcept;
void operator delete(void* memory, std::size_t size, std::align_val_t alignment) noexcept;
void operator delete[](void* memory, std::size_t size, std::align_val_t alignment) noexcept;

extern "C" {
void* alloc_probe_new(std::size_t size);
void* alloc_probe_new_array(std::size_t size);
void* alloc_probe_new_aligned(std::size_t size, std::align_val_t alignment);
void* alloc_probe_new_array_aligned(std::size_t size, std::align_val_t alignment);
void alloc_probe_delete(void* memory) noexcept;
void alloc_probe_delete_array(void* memory) noexcept;
void alloc_probe_delete_sized(void* memory, std::size_t size) noexcept;
void alloc_probe_delete_array_sized(void* memory, std::size_t size) noexcept;
void alloc_probe_delete_aligned(void* memory, std::align_val_t alignment) noexcept;
void alloc_probe_delete_array_aligned(void* memory, std::align_val_t alignment) noexcept;
void alloc_probe_delete_sized_aligned(void* memory, std::size_t size,
                                      std::align_val_t alignment) noexcept;
void alloc_probe_delete_array_sized_aligned(void* memory, std::size_t size,
                                            std::align_val_t alignment) noexcept;
void* alloc_probe_new_nothrow(std::size_t size, std::nothrow_t const& tag) noexcept;
void* alloc_probe_new_array_nothrow(std::size_t size, std::nothrow_t const& tag) noexcept;
void* alloc_probe_new_aligned_nothrow(std::size_t size, std::align_val_t alignment,
                                      std::nothrow_t const& tag) noexcept;
void* alloc_probe_new_array_aligned_nothrow(std::size_t size, std::align_val_t alignment,
                                            std::nothrow_t const& tag) noexcept;
void alloc_probe_delete_nothrow(void* memory, std::nothrow_t const& tag) noexcept;
void alloc_probe_delete_array_nothrow(void* memory, std::nothrow_t const& tag) noexcept;
void alloc_probe_delete_aligned_nothrow(void* memory, std::align_val_t alignment,
                                        std::nothrow_t const& tag) noexcept;
void alloc_probe_delete_array_aligned_nothrow(void* memory, std::align_val_t alignment,
                                              std::nothrow_t const& tag) noexcept;
}

#pragma GCC visibility push(hidden)

namespace alloc_probe {

// Whether the single or the array form of one operator, as the link resolved it, is another than
// the probe's.
template <typename Operator>
bool replaced(Operator single, Operator array, Operator probes, Operator probesArray)
{
    return single != probes || array != probesArray;
}

// Whether the program defines an operator new or delete of its own: one of the operators that
// the probe defines only weakly is then not the probe's.
bool stepsAside()
{
    using New = void* (*)(std::size_t);
    using NewAligned = void* (*)(std::size_t, std::align_val_t);
    using NewNothrow = void* (*)(std::size_t, std::nothrow_t const&) noexcept;
    using NewBoth = void* (*)(std::size_t, std::align_val_t, std::nothrow_t const&) noexcept;
    using Delete = void (*)(void*) noexcept;
    using DeleteSized = void (*)(void*, std::size_t) noexcept;
    using DeleteAligned = void (*)(void*, std::align_val_t) noexcept;
    using DeleteBoth = void (*)(void*, std::size_t, std::align_val_t) noexcept;
    using DeleteNothrow = void (*)(void*, std::nothrow_t const&) noexcept;
    using DeleteAlignedNothrow = void (*)(void*, std::align_val_t, std::nothrow_t const&) noexcept;
    static bool const aside =
        replaced<New>(&::operator new, &::operator new[], &alloc_probe_new,
                      &alloc_probe_new_array) ||
        replaced<NewAligned>(&::operator new, &::operator new[], &alloc_probe_new_aligned,
                             &alloc_probe_new_array_aligned) ||
        replaced<NewNothrow>(&::operator new, &::operator new[], &alloc_probe_new_nothrow,
                             &alloc_probe_new_array_nothrow) ||
        replaced<NewBoth>(&::operator new, &::operator new[], &alloc_probe_new_aligned_nothrow,
                          &alloc_probe_new_array_aligned_nothrow) ||
        replaced<Delete>(&::operator delete, &::operator delete[], &alloc_probe_delete,
                         &alloc_probe_delete_array) ||
        replaced<DeleteSized>(&::operator delete, &::operator delete[], &alloc_probe_delete_sized,
                              &alloc_probe_delete_array_sized) ||
        replaced<DeleteAligned>(&::operator delete, &::operator delete[],
                                &alloc_probe_delete_aligned, &alloc_probe_delete_array_aligned) ||
        replaced<DeleteBoth>(&::operator delete, &::operator delete[],
                             &alloc_probe_delete_sized_aligned,
                             &alloc_probe_delete_array_sized_aligned) ||
        replaced<DeleteNothrow>(&::operator delete, &::operator delete[],
                                &alloc_probe_delete_nothrow, &alloc_probe_delete_array_nothrow) ||
        replaced<DeleteAlignedNothrow>(&::operator delete, &::operator delete[],
                                       &alloc_probe_delete_aligned_nothrow,
                                       &alloc_probe_delete_array_aligned_nothrow);
    return aside;
}

// A program with operators new and delete of its own: said once, before the program starts.
__attribute__((constructor(103))) void sayOwnOperators()
{
    if (reportFd() > 0 && stepsAside()) {
        Lock const lock;
        report(probe::ownOperatorsLine, std::strlen(probe::ownOperatorsLine));
    }
}

} // namespace alloc_probe

#pragma GCC visibility pop

using alloc_probe::allocate;
using alloc_probe::Form;
using alloc_probe::orNull;
using alloc_probe::plain;
using alloc_probe::plainAllocate;
using alloc_probe::release;
using alloc_probe::stepsAside;

// The replaceable operators. Each is the probe's under a name of its own, and the operator's
// only weakly, so that a program that defines some of them itself, as a counting exercise does,
// builds with its own; the probe then steps aside, and those that the program left to it do as
// the library's own do, with no header and no report, since a block may be made by one side and
// released by the other. A reference is named as the standard names it.
// NOLINTBEGIN(readability-identifier-naming,bugprone-reserved-identifier)
extern "C" {
void* alloc_probe_new(std::size_t size)
{
    return stepsAside() ? plainAllocate(size, plain) : allocate(size, plain, Form::Single);
}
void* alloc_probe_new_array(std::size_t size)
{
    return stepsAside() ? ::operator new(size) : allocate(size, plain, Form::Array);
}
void* alloc_probe_new_aligned(std::size_t size, std::align_val_t alignment)
{
    return stepsAside() ? plainAllocate(size, alignment) : allocate(size, alignment, Form::Single);
}
void* alloc_probe_new_array_aligned(std::size_t size, std::align_val_t alignment)
{
    return stepsAside() ? ::operator new(size, alignment) : allocate(size, alignment, Form::Array);
}
void* alloc_probe_new_nothrow(std::size_t size, std::nothrow_t const& /*unused*/) noexcept
{
    return orNull([&] { return ::operator new(size); });
}
void* alloc_probe_new_array_nothrow(std::size_t size, std::nothrow_t const& /*unused*/) noexcept
{
    return orNull([&] { return ::operator new[](size); });
}
void* alloc_probe_new_aligned_nothrow(std::size_t size, std::align_val_t alignment,
                                      std::nothrow_t const& /*unused*/) noexcept
{
    return orNull([&] { return ::operator new(size, alignment); });
}
void* alloc_probe_new_array_aligned_nothrow(std::size_t size, std::align_val_t alignment,
                                            std::nothrow_t const& /*unused*/) noexcept
{
    return orNull([&] { return ::operator new[](size, alignment); });
}

void alloc_probe_delete(void* memory) noexcept
{
    stepsAside() ? std::free(memory) : release(memory, Form::Single);
}
void alloc_probe_delete_array(void* memory) noexcept
{
    stepsAside() ? ::operator delete(memory) : release(memory, Form::Array);
}
void alloc_probe_delete_sized(void* memory, std::size_t size) noexcept
{
    stepsAside() ? ::operator delete(memory) : release(memory, Form::Single, plain, size);
}
void alloc_probe_delete_array_sized(void* memory, std::size_t size) noexcept
{
    stepsAside() ? ::operator delete[](memory) : release(memory, Form::Array, plain, size);
}
void alloc_probe_delete_aligned(void* memory, std::align_val_t alignment) noexcept
{
    stepsAside() ? std::free(memory) : release(memory, Form::Single, alignment);
}
void alloc_probe_delete_array_aligned(void* memory, std::align_val_t alignment) noexcept
{
    stepsAside() ? ::operator delete(memory, alignment) : release(memory, Form::Array, alignment);
}
void alloc_probe_delete_sized_aligned(void* memory, std::size_t size,
                                      std::align_val_t alignment) noexcept
{
    stepsAside() ? ::operator delete(memory, alignment)
                 : release(memory, Form::Single, alignment, size);
}
void alloc_probe_delete_array_sized_aligned(void* memory, std::size_t size,
                                            std::align_val_t alignment) noexcept
{
    stepsAside() ? ::operator delete[](memory, alignment)
                 : release(memory, Form::Array, alignment, size);
}
void alloc_probe_delete_nothrow(void* memory, std::nothrow_t const& /*unused*/) noexcept
{
    ::operator delete(memory);
}
void alloc_probe_delete_array_nothrow(void* memory, std::nothrow_t const& /*unused*/) noexcept
{
    ::operator delete[](memory);
}
void alloc_probe_delete_aligned_nothrow(void* memory, std::align_val_t alignment,
                                        std::nothrow_t const& /*unused*/) noexcept
{
    ::operator delete(memory, alignment);
}
void alloc_probe_delete_array_aligned_nothrow(void* memory, std::align_val_t alignment,
                                              std::nothrow_t const& /*unused*/) noexcept
{
    ::operator delete[](memory, alignment);
}
}

#define ALLOC_PROBE_AS(name) __attribute__((weak, alias(#name)))
void* operator new(std::size_t size) ALLOC_PROBE_AS(alloc_probe_new);
void* operator new[](std::size_t size) ALLOC_PROBE_AS(alloc_probe_new_array);
void* operator new(std::size_t size, std::align_val_t alignment)
    ALLOC_PROBE_AS(alloc_probe_new_aligned);
void* operator new[](std::size_t size, std::align_val_t alignment)
    ALLOC_PROBE_AS(alloc_probe_new_array_aligned);
void* operator new(std::size_t size, std::nothrow_t const& tag) noexcept
    ALLOC_PROBE_AS(alloc_probe_new_nothrow);
void* operator new[](std::size_t size, std::nothrow_t const& tag) noexcept
    ALLOC_PROBE_AS(alloc_probe_new_array_nothrow);
void* operator new(std::size_t size, std::align_val_t alignment, std::nothrow_t const& tag) noexcept
    ALLOC_PROBE_AS(alloc_probe_new_aligned_nothrow);
void* operator new[](std::size_t size, std::align_val_t alignment,
                     std::nothrow_t const& tag) noexcept
    ALLOC_PROBE_AS(alloc_probe_new_array_aligned_nothrow);
void operator delete(void* memory) noexcept ALLOC_PROBE_AS(alloc_probe_delete);
void operator delete[](void* memory) noexcept ALLOC_PROBE_AS(alloc_probe_delete_array);
void operator delete(void* memory, std::size_t size) noexcept
    ALLOC_PROBE_AS(alloc_probe_delete_sized);
void operator delete[](void* memory, std::size_t size) noexcept
    ALLOC_PROBE_AS(alloc_probe_delete_array_sized);
void operator delete(void* memory, std::align_val_t alignment) noexcept
    ALLOC_PROBE_AS(alloc_probe_delete_aligned);
void operator delete[](void* memory, std::align_val_t alignment) noexcept
    ALLOC_PROBE_AS(alloc_probe_delete_array_aligned);
void operator delete(void* memory, std::size_t size, std::align_val_t alignment) noexcept
    ALLOC_PROBE_AS(alloc_probe_delete_sized_aligned);
void operator delete[](void* memory, std::size_t size, std::align_val_t alignment) noexcept
    ALLOC_PROBE_AS(alloc_probe_delete_array_sized_aligned);
void operator delete(void* memory, std::nothrow_t const& tag) noexcept
    ALLOC_PROBE_AS(alloc_probe_delete_nothrow);
void operator delete[](void* memory, std::nothrow_t const& tag) noexcept
    ALLOC_PROBE_AS(alloc_probe_delete_array_nothrow);
void operator delete(void* memory, std::align_val_t alignment, std::nothrow_t const& tag) noexcept
    ALLOC_PROBE_AS(alloc_probe_delete_aligned_nothrow);
void operator delete[](void* memory, std::align_val_t alignment, std::nothrow_t const& tag) noexcept
    ALLOC_PROBE_AS(alloc_probe_delete_array_aligned_nothrow);
#undef ALLOC_PROBE_AS
// NOLINTEND(readability-identifier-naming,bugprone-reserved-identifier)
