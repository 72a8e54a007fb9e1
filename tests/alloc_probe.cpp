// The allocation probe: a replacement of the global operator new and operator delete, linked
// into test builds of the programs only. It counts the allocations that a run makes and the most
// that are live at once, and can make one of them fail as if memory had run out.
//
// ALLOC_PROBE_FD=N   at exit, write "allocations A\nmost live M\nlive at exit L\n" to descriptor N
// ALLOC_PROBE_FAIL=K allocation K (counting from 1) throws std::bad_alloc instead
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <unistd.h>

namespace {

// The alignment of memory from a plain new, which malloc gives.
constexpr std::align_val_t plain{alignof(std::max_align_t)};

long allocations = 0;
long live = 0;
long mostLive = 0;

long fromEnvironment(char const* name)
{
    char const* const text = std::getenv(name);
    return text == nullptr ? 0 : std::strtol(text, nullptr, 10);
}

void* allocate(std::size_t size, std::align_val_t alignment)
{
    static long const failAt = fromEnvironment("ALLOC_PROBE_FAIL");
    ++allocations;
    if (allocations == failAt) {
        throw std::bad_alloc();
    }
    std::size_t const bytes = size == 0 ? 1 : size;
    auto const align = static_cast<std::size_t>(alignment);
    void* const memory = align <= alignof(std::max_align_t)
                             ? std::malloc(bytes)
                             : std::aligned_alloc(align, (bytes + align - 1) / align * align);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    ++live;
    if (live > mostLive) {
        mostLive = live;
    }
    return memory;
}

void* allocateOrNull(std::size_t size, std::align_val_t alignment) noexcept
{
    try {
        return allocate(size, alignment);
    } catch (std::bad_alloc const&) {
        return nullptr;
    }
}

void release(void* memory) noexcept
{
    if (memory != nullptr) {
        --live;
        std::free(memory);
    }
}

// Writes the report when the program exits, after main's objects are gone. No program has
// static objects that hold memory, so nothing is released later than this.
struct Reporter {
    Reporter() = default;
    Reporter(Reporter const&) = delete;
    Reporter& operator=(Reporter const&) = delete;
    ~Reporter()
    {
        long const fd = fromEnvironment("ALLOC_PROBE_FD");
        if (fd <= 0) {
            return;
        }
        std::array<char, 96> text{};
        int const length = std::snprintf(text.data(), text.size(),
                                         "allocations %ld\nmost live %ld\nlive at exit %ld\n",
                                         allocations, mostLive, live);
        if (length > 0 &&
            write(static_cast<int>(fd), text.data(), static_cast<std::size_t>(length)) != length) {
            std::_Exit(125); // a report that cannot be written must not pass for none
        }
    }
} const reporter;

} // namespace

void* operator new(std::size_t size)
{
    return allocate(size, plain);
}
void* operator new[](std::size_t size)
{
    return allocate(size, plain);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocate(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocate(size, alignment);
}

void* operator new(std::size_t size, std::nothrow_t const& /*unused*/) noexcept
{
    return allocateOrNull(size, plain);
}
void* operator new[](std::size_t size, std::nothrow_t const& /*unused*/) noexcept
{
    return allocateOrNull(size, plain);
}
void* operator new(std::size_t size, std::align_val_t alignment,
                   std::nothrow_t const& /*unused*/) noexcept
{
    return allocateOrNull(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     std::nothrow_t const& /*unused*/) noexcept
{
    return allocateOrNull(size, alignment);
}

void operator delete(void* memory) noexcept
{
    release(memory);
}
void operator delete[](void* memory) noexcept
{
    release(memory);
}
void operator delete(void* memory, std::size_t /*size*/) noexcept
{
    release(memory);
}
void operator delete[](void* memory, std::size_t /*size*/) noexcept
{
    release(memory);
}
void operator delete(void* memory, std::align_val_t /*alignment*/) noexcept
{
    release(memory);
}
void operator delete[](void* memory, std::align_val_t /*alignment*/) noexcept
{
    release(memory);
}
void operator delete(void* memory, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept
{
    release(memory);
}
void operator delete[](void* memory, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept
{
    release(memory);
}
void operator delete(void* memory, std::nothrow_t const& /*unused*/) noexcept
{
    release(memory);
}
void operator delete[](void* memory, std::nothrow_t const& /*unused*/) noexcept
{
    release(memory);
}
void operator delete(void* memory, std::align_val_t /*alignment*/,
                     std::nothrow_t const& /*unused*/) noexcept
{
    release(memory);
}
void operator delete[](void* memory, std::align_val_t /*alignment*/,
                       std::nothrow_t const& /*unused*/) noexcept
{
    release(memory);
}
