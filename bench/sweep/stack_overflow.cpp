// Recursion without an end: the stack overflows, a segmentation fault on its own guard page.
#include "seen.h"
#include <iostream>

static int deeper(int depth)
{
    volatile char room[1024];
    room[0] = static_cast<char>(depth);
    return deeper(depth + 1) + room[0];
}

int main()
{
    std::cout << "going down" << std::endl;
    return deeper(0);
}
