// A thread that loads and unloads a library whose constructor allocates, while another
// allocates from stacks that it has not used before.
#include <dlfcn.h>
#include <iostream>
#include <thread>

volatile int passes = 0;

void next(unsigned path, int depth);
void left(unsigned path, int depth)
{
    // The volatile write after the call keeps it from being a tail call, which would drop this
    // frame from the stack.
    next(path, depth);
    passes = passes + 1;
}
void right(unsigned path, int depth)
{
    next(path, depth);
    passes = passes + 2;
}
// Reads the path from its lowest bit, 1 for left, 0 for right: path 5 at depth 13 goes left,
// right, left, then right ten times.
void next(unsigned path, int depth)
{
    if (depth == 0) {
        delete new int(depth);
    } else if ((path & 1U) != 0) {
        left(path >> 1U, depth - 1);
    } else {
        right(path >> 1U, depth - 1);
    }
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "loads: give the library to load\n";
        return 2;
    }
    std::thread loader([library = argv[1]] {
        for (int i = 0; i < 300; ++i) {
            void* const handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                std::cerr << "loads: " << dlerror() << '\n';
                return;
            }
            // Without this, the next dlopen would only raise a reference count and run no
            // constructor.
            dlclose(handle);
        }
    });
    // 2^13 is 8192, so each path is a different chain of calls.
    for (unsigned path = 0; path < 8192; ++path) {
        next(path, 13);
    }
    loader.join();
    std::cout << "loaded" << std::endl;
}
