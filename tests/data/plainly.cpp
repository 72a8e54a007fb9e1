// Does one thing that a program may do with the memory and descriptors that it has, by its
// argument, and prints what each call gave it: some of them undefined behaviour that a plain run
// with glibc lives through, some a fault that glibc finds.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

// The compiler sees the mismatches too; the run is what is shown.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// What the program prints goes by write(2), so that no buffer of stdio's is left behind when a
// run ends by a fault.
void say(char const* text)
{
    std::size_t const length = std::strlen(text);
    if (write(STDOUT_FILENO, text, length) != static_cast<ssize_t>(length)) {
        std::_Exit(3);
    }
}

void sayNumber(char const* what, unsigned long number)
{
    std::array<char, 128> line{};
    std::snprintf(line.data(), line.size(), "%s %lu\n", what, number);
    say(line.data());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        return 2;
    }
    char const* const what = argv[1];
    if (std::strcmp(what, "free-new") == 0) {
        int* const one = new int(1);
        std::free(one);
        say("freed\n");
    } else if (std::strcmp(what, "delete-malloc") == 0) {
        auto* const one = static_cast<int*>(std::malloc(sizeof(int)));
        delete one;
        say("deleted\n");
    } else if (std::strcmp(what, "realloc-array") == 0) {
        char* const ten = new char[10];
        std::memset(ten, 'x', 10);
        auto* const more = static_cast<char*>(std::realloc(ten, 100));
        sayNumber("kept", static_cast<unsigned long>(more != nullptr && more[9] == 'x'));
        std::free(more);
    } else if (std::strcmp(what, "usable") == 0) {
        char* const ten = new char[10];
        sayNumber("usable", malloc_usable_size(ten));
        delete[] ten;
    } else if (std::strcmp(what, "delete-twice") == 0) {
        int* volatile const one = new int(1);
        delete one;
        say("once\n");
        delete one;
        say("twice\n");
    } else if (std::strcmp(what, "many") == 0) {
        // Blocks of many sizes live at once, released in another order than they were made.
        constexpr std::size_t count = 5000;
        std::array<char*, count> blocks{};
        for (std::size_t i = 0; i < count; ++i) {
            blocks.at(i) = new char[i % 97 + 1];
        }
        for (std::size_t k = 0; k < count; ++k) {
            delete[] blocks.at(k * 7919 % count);
        }
        say("released\n");
    } else if (std::strcmp(what, "close-all") == 0) {
        for (int fd = 3; fd < 1024; ++fd) {
            close(fd);
        }
        say("closed\n");
    } else if (std::strcmp(what, "close-range") == 0) {
        sayNumber("close_range", static_cast<unsigned long>(close_range(3, ~0U, 0)));
    } else if (std::strcmp(what, "dup-high") == 0) {
        // Each high number taken by a dup of standard output, written to and closed.
        for (int fd = 1000; fd < 1024; ++fd) {
            int const made = dup2(STDOUT_FILENO, fd);
            std::array<char, 64> line{};
            auto const length =
                static_cast<std::size_t>(std::snprintf(line.data(), line.size(), "%d\n", made));
            bool const written =
                made == fd && write(fd, line.data(), length) == static_cast<ssize_t>(length);
            sayNumber("closed", static_cast<unsigned long>(written && close(fd) == 0));
        }
    } else if (std::strcmp(what, "environment") == 0) {
        for (char const* name :
             {"ALLOC_PROBE_FD", "ALLOC_PROBE_STACKS", "ALLOC_PROBE_CALLS", "ALLOC_PROBE_KEPT_FD"}) {
            char const* const value = std::getenv(name);
            say(name);
            say(value == nullptr ? " (none)\n" : " = ");
            if (value != nullptr) {
                say(value);
                say("\n");
            }
        }
    } else {
        return 2;
    }
    delete new int(2); // a block after, made and released as ever
    say("done\n");
}
