// printf and std::cout with std::ios::sync_with_stdio(false), which gives std::cout a buffer of
// its own apart from C stdio's, with a block taken and given back between their lines: C's
// first line, printed first, waits for the end of the run, while cout's go out as it is flushed.
#include <cstdio>
#include <iostream>
#include <memory>

int main()
{
    std::ios::sync_with_stdio(false);
    std::printf("from C, which waits for the end\n");
    std::cout << "from C++\n";
    std::cout.flush();
    auto block = std::make_unique<int>(7);
    std::printf("C again\n");
    std::cout << "C++ again " << *block << "\n";
    std::cout.flush();
    block.reset();
    std::printf("C last\n");
}
