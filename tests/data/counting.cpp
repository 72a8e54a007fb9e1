// Counts its own allocations with an operator new and delete of its own.
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>
#include <vector>

int allocations = 0;

void* operator new(std::size_t size)
{
    ++allocations;
    if (void* const block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t /*size*/) noexcept
{
    std::free(block);
}

int main()
{
    std::vector<std::string> words;
    for (int i = 0; i < 5; ++i) {
        words.push_back("a word long enough to allocate " + std::to_string(i));
    }
    std::cout << allocations << " allocations" << std::endl;
}
