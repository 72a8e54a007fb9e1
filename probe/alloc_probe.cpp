// The allocation probe: a replacement of the global operator new and operator delete, linked
// into the probed builds of the programs only. It reports every allocation and release as it
// happens, with the byte of standard output it happened at, and can make one allocation fail as
// if memory had run out. probe_report.h gives the environment it reads and the report's lines.
#include "probe.h"
#include "probe_report.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#pragma GCC visibility push(hidden)

namespace alloc_probe {

// The alignment of memory from a plain new, which malloc gives.
constexpr std::align_val_t plain{alignof(std::max_align_t)};

// The form of new that made a block, kept with its size in the probe's table of blocks.
enum class Form : bool { Single = false, Array = true };

// A block as the library's own operator new makes it: from malloc, or from aligned_alloc for a
// larger alignment than malloc's, none where there is no memory.
void* libraryBlock(std::size_t size, std::align_val_t alignment)
{
    // A request above PTRDIFF_MAX, which glibc's malloc refuses, finds none without asking: so
    // it does too under a sanitizer's allocator, which would end the run instead.
    if (size > static_cast<std::size_t>(PTRDIFF_MAX)) {
        return nullptr;
    }
    auto const align = static_cast<std::size_t>(alignment);
    std::size_t const bytes = size == 0 ? 1 : size;
    if (align <= alignof(std::max_align_t)) {
        return std::malloc(bytes);
    }
    // aligned_alloc asks for a multiple of the alignment; one that would wrap finds no memory.
    std::size_t const rounded = (bytes + align - 1) / align * align;
    return rounded < bytes ? nullptr : std::aligned_alloc(align, rounded);
}

// Does `change` to the table of blocks under the lock: taken, or held already where a signal's
// handler allocates in a thread that holds it, which the table itself tells apart.
template <typename Change>
auto underLock(Change change)
{
    if (heldHere()) {
        return change();
    }
    Lock const lock;
    return change();
}

// Allocates as the library's operator new does: when there is no memory, it calls the new
// handler, which may make some, end the program or throw, and tries again; with no handler, it
// throws. The failure that the probe makes is one such lack of memory. The block is the
// library's own, its size and form kept in the probe's table; one that the table has no room
// for is neither kept nor reported, and is released as the library releases it.
void* allocate(std::size_t size, std::align_val_t alignment, Form form)
{
    long const failAt = settings().failAt;
    long const number = ++allocations;
    for (bool fail = number == failAt;; fail = false) {
        void* const block = fail ? nullptr : libraryBlock(size, alignment);
        if (block != nullptr) {
            if (underLock([&] { return remember(block, size, form == Form::Array); })) {
                countEvent(probe::allocated, size, writtenSoFar());
            }
            return block;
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
    for (;;) {
        void* const block = libraryBlock(size, alignment);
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

// Releases a block by the form of delete given, with free, as the library's operator delete
// does. The size reported is the one handed to a sized delete, where the library hands one, so
// that it can be checked against the size allocated; else the block's own. A release by the
// other form than the block's new reports the block's own size: what a sized delete is handed
// then is the size of another object than the block. A block that the probe's table does not
// know, one of malloc's or one released before, is released as in a plain run, and not
// reported.
void release(void* memory, Form form, std::size_t handed = 0) noexcept
{
    if (memory == nullptr) {
        return;
    }
    KnownBlock const known = underLock([&] { return forget(memory); });
    std::free(memory);
    if (!known.found) {
        return;
    }
    auto const made = static_cast<Form>(known.array);
    char const kind = made == Form::Single && form == Form::Array   ? probe::arrayDeleteOfSingle
                      : made == Form::Array && form == Form::Single ? probe::deleteOfArray
                                                                    : probe::released;
    std::size_t const size = handed != 0 && kind == probe::released ? handed : known.size;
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
    stepsAside() ? ::operator delete(memory) : release(memory, Form::Single, size);
}
void alloc_probe_delete_array_sized(void* memory, std::size_t size) noexcept
{
    stepsAside() ? ::operator delete[](memory) : release(memory, Form::Array, size);
}
void alloc_probe_delete_aligned(void* memory, std::align_val_t /*alignment*/) noexcept
{
    stepsAside() ? std::free(memory) : release(memory, Form::Single);
}
void alloc_probe_delete_array_aligned(void* memory, std::align_val_t alignment) noexcept
{
    stepsAside() ? ::operator delete(memory, alignment) : release(memory, Form::Array);
}
void alloc_probe_delete_sized_aligned(void* memory, std::size_t size,
                                      std::align_val_t alignment) noexcept
{
    stepsAside() ? ::operator delete(memory, alignment) : release(memory, Form::Single, size);
}
void alloc_probe_delete_array_sized_aligned(void* memory, std::size_t size,
                                            std::align_val_t alignment) noexcept
{
    stepsAside() ? ::operator delete[](memory, alignment) : release(memory, Form::Array, size);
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
