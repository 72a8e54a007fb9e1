// A learner's first loops, for explain at size: `loops writes N` prints N numbered lines, each
// flushed; `loops blocks N` allocates and releases N blocks in turn; `loops odd N` does so too,
// but once, halfway, allocates a block of another size.
#include <cstdlib>
#include <cstring>
#include <iostream>

int main(int argc, char* argv[])
{
    char const* const what = argc > 1 ? argv[1] : "writes";
    long const n = argc > 2 ? std::atol(argv[2]) : 10;
    if (std::strcmp(what, "writes") == 0) {
        for (long i = 0; i < n; ++i) {
            std::cout << i << std::endl;
        }
        return 0;
    }
    for (long i = 0; i < n; ++i) {
        bool const odd = std::strcmp(what, "odd") == 0 && i == n / 2;
        int* const block = odd ? new int[2] : new int(0);
        if (odd) {
            delete[] block;
        } else {
            delete block;
        }
    }
    std::cout << n << " blocks\n";
}
