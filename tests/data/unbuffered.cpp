// Standard output made unbuffered: each call of C stdio, and each insertion of std::cout, which
// writes through it, goes out at once.
#include <cstdio>
#include <iostream>
#include <memory>

int main()
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::fputs("by C\n", stdout);
    auto block = std::make_unique<int>(2);
    std::cout << "by C++\n";
}
