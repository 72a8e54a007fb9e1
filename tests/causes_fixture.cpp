// A program whose writes have each cause that explain tells apart, one a line, built as the
// probed builds are: std::flush, a buffer that fills, std::endl, cerr's tie, which flushes cout
// before cerr writes, and the flush at the end of the run, which main leaves to the library by
// returning.
#include <iostream>
#include <string>

int main()
{
    std::cout << "flushed by std::flush" << std::flush;
    std::cout << std::string(10000, '.') << '\n';
    std::cout << "ended by std::endl" << std::endl;
    std::cout << "flushed before cerr writes\n";
    std::cerr << "on standard error\n";
    std::cout << "left to the end of the run\n";
}
