// A function that calls itself 200 deep, printing on the way down and up.
#include "seen.h"
#include <iostream>

static int down(int depth)
{
    if (depth == 200) {
        std::cout << "bottom\n";
        return depth;
    }
    if (depth % 50 == 0) {
        std::cout << "down " << depth << std::endl;
    }
    int const result = down(depth + 1);
    if (depth % 50 == 0) {
        std::cout << "up " << depth << '\n';
    }
    return result;
}

int main()
{
    std::cout << down(0) << '\n';
}
