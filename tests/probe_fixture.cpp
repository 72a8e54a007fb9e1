// A program with the allocation probe that allocates one block of 24 bytes and releases it
// through a sized delete that hands 40: what the probe reports for the release is what it was
// handed, not what it recorded, so the suite's check of release sizes compares two figures.
// Given "huge", it asks instead for blocks too large to have, as new[] and as aligned new, and
// says whether each was refused. Given "ends", it sets a SIGSYS handler and says whether it
// reads back the one it set, forks a child that allocates a block, releases it and ends by
// _exit, and ends by _exit itself with a line still in C stdio's buffer. Given "many", it
// allocates and releases 20000 blocks, one at a time.
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include <sys/wait.h>
#include <unistd.h>

// Declared here too for compilers that declare it only with -fsized-deallocation.
void operator delete(void* block, std::size_t size) noexcept;

namespace {

void onSigsys(int /*signal*/) {}

[[noreturn]] void startAndEnd()
{
    struct sigaction mine {};
    mine.sa_handler = onSigsys;
    sigemptyset(&mine.sa_mask);
    sigaction(SIGSYS, &mine, nullptr);
    struct sigaction back {};
    sigaction(SIGSYS, nullptr, &back);
    std::puts(back.sa_handler == onSigsys ? "kept" : "lost");
    static_cast<void>(std::fflush(stdout));
    pid_t const child = fork();
    if (child == 0) {
        ::operator delete(::operator new(8));
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    static_cast<void>(std::fputs("bye\n", stdout));
    _exit(3);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "ends") == 0) {
        startAndEnd();
    }
    if (argc > 1 && std::strcmp(argv[1], "many") == 0) {
        for (int i = 0; i < 20000; ++i) {
            ::operator delete(::operator new(24), 24);
        }
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "huge") == 0) {
        for (std::size_t const size : {SIZE_MAX, SIZE_MAX - 8}) {
            try {
                static_cast<void>(::operator new[](size));
                std::puts("given");
            } catch (std::bad_alloc const&) {
                std::puts("refused");
            }
            try {
                static_cast<void>(::operator new (size, std::align_val_t{4096}));
                std::puts("given");
            } catch (std::bad_alloc const&) {
                std::puts("refused");
            }
        }
        return 0;
    }
    void* const block = ::operator new(24);
    ::operator delete(block, 40);
}
