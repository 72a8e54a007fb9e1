// A program of a learner's own, for explain: it writes a line and flushes it, writes more without
// a line end, and crashes with that still in its buffer.
#include <csignal>
#include <cstdio>
#include <iostream>

int main()
{
    std::printf("flushed\n");
    std::fflush(stdout);
    std::printf("lost\tline\n\\");
    std::cout << "and more";
    std::raise(SIGSEGV);
}
