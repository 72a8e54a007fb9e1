// A program with the allocation probe that allocates one block of 24 bytes and releases it
// through a sized delete that hands 40: what the probe reports for the release is what it was
// handed, not what it recorded, so the suite's check of release sizes compares two figures.
#include <cstddef>
#include <new>

// Declared here too for compilers that declare it only with -fsized-deallocation.
void operator delete(void* block, std::size_t size) noexcept;

int main()
{
    void* const block = ::operator new(24);
    ::operator delete(block, 40);
}
