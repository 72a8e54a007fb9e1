// std::cerr is tied to std::cout: a write to cerr flushes cout first.
#include "seen.h"
#include <iostream>

int main()
{
    std::cout << "to cout, buffered ";
    std::cerr << "to cerr\n";
    std::cout << "cout again\n";
}
