// std::unitbuf on std::cout's own buffer, apart from C stdio's: each insertion goes out at once.
// Its pubsetbuf(nullptr, 0) asks for no buffer at all, which an open stream keeps as it was.
#include <iostream>
#include <memory>

int main()
{
    std::ios::sync_with_stdio(false);
    std::cout.rdbuf()->pubsetbuf(nullptr, 0);
    std::cout << "kept ";
    std::cout << "to the end\n";
    auto block = std::make_unique<int>(3);
    std::cout << std::unitbuf << "each ";
    std::cout << "at once\n";
}
