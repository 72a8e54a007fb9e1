// A program with the allocation probe whose allocations come from stacks of many shapes, for
// the check that a stack read from the chain of frames is the one that the unwinder gives.
// Given one word, it allocates so: "loop" in a loop in main; "deep" at each level of a
// recursion 200 deep; "qsort" in a comparator that qsort calls; "sort" in std::sort's; "signal"
// in a signal handler; "threads" in four threads; "throws" in the destructors and the handler of
// an exception thrown through frames; "alloca" beside blocks of the stack that alloca takes;
// "function" in a std::function; "inline" in a function inlined into main; "exits" in the
// destructors that std::exit runs, called from a function of main's. Whatever the word, a static
// object allocates as the program starts and as it ends.
#include <algorithm>
#include <alloca.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// NOLINTBEGIN(misc-no-recursion): recursion is what some of the stacks are made of

// A block allocated and released where the compiler cannot drop it.
void allocate(std::size_t size)
{
    auto* volatile block = new char[size];
    block[0] = 1;
    delete[] block;
}

int deep(int level)
{
    allocate(8);
    int const below = level > 1 ? deep(level - 1) : 0;
    allocate(16);
    return below + 1;
}

int compareAllocating(void const* a, void const* b)
{
    allocate(4);
    return *static_cast<int const*>(a) - *static_cast<int const*>(b);
}

void onSignal(int /*signal*/)
{
    allocate(32);
}

struct Holder {
    Holder() = default;
    Holder(Holder const&) = delete;
    Holder& operator=(Holder const&) = delete;
    ~Holder()
    {
        allocate(24);
    }
};

[[noreturn]] void throwThrough(int level)
{
    Holder const held;
    if (level == 0) {
        throw std::runtime_error("thrown");
    }
    throwThrough(level - 1);
}

__attribute__((noinline)) void besideAlloca(std::size_t bytes)
{
    auto* const taken = static_cast<char*>(alloca(bytes));
    std::memset(taken, 0, bytes);
    allocate(bytes % 64 + 1);
    static_cast<void>(*static_cast<char volatile*>(taken));
}

// Made before main and gone after it, from the C library's start and end of the program.
struct Lasting {
    Lasting()
    {
        allocate(40);
    }
    Lasting(Lasting const&) = delete;
    Lasting& operator=(Lasting const&) = delete;
    ~Lasting()
    {
        allocate(48);
    }
} const lasting;

[[noreturn]] void exitFrom(int level)
{
    if (level == 0) {
        static Holder const ending; // gone in std::exit, in the frames of this call
        std::exit(0);
    }
    exitFrom(level - 1);
}

// NOLINTEND(misc-no-recursion)

__attribute__((always_inline)) inline void inlined(int i)
{
    allocate(static_cast<std::size_t>(i) + 1);
}

} // namespace

int main(int argc, char* argv[])
{
    std::string const shape = argc > 1 ? argv[1] : "loop";
    std::vector<int> values(50);
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<int>((i * 37) % 50);
    }
    if (shape == "loop") {
        for (int i = 0; i < 100; ++i) {
            allocate(8);
        }
    } else if (shape == "deep") {
        deep(200);
    } else if (shape == "qsort") {
        std::qsort(values.data(), values.size(), sizeof(int), compareAllocating);
    } else if (shape == "sort") {
        std::sort(values.begin(), values.end(), [](int a, int b) {
            allocate(4);
            return a < b;
        });
    } else if (shape == "signal") {
        static_cast<void>(std::signal(SIGUSR1, onSignal));
        for (int i = 0; i < 10; ++i) {
            static_cast<void>(std::raise(SIGUSR1));
            allocate(8);
        }
    } else if (shape == "threads") {
        std::vector<std::thread> threads;
        threads.reserve(4);
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([] {
                for (int i = 0; i < 50; ++i) {
                    allocate(8);
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    } else if (shape == "throws") {
        for (int i = 0; i < 10; ++i) {
            try {
                throwThrough(5);
            } catch (std::runtime_error const&) {
                allocate(8);
            }
        }
    } else if (shape == "alloca") {
        for (std::size_t bytes = 1; bytes < 4000; bytes += 97) {
            besideAlloca(bytes);
        }
    } else if (shape == "function") {
        std::function<void(int)> const call = [](int i) { allocate(static_cast<std::size_t>(i)); };
        for (int i = 1; i < 50; ++i) {
            call(i);
        }
    } else if (shape == "inline") {
        for (int i = 0; i < 50; ++i) {
            inlined(i);
        }
    } else if (shape == "exits") {
        exitFrom(3);
    } else {
        return 2;
    }
    return 0;
}
