// new[] of a class with a destructor, released by delete: undefined, and often a crash.
#include "seen.h"
#include <iostream>
#include <string>

struct Named {
    std::string name = "a name long enough to take a block of its own";
};

int main()
{
    Named* many = new Named[3];
    std::cout << "made three" << std::endl;
    delete many;
    std::cout << "released\n";
}
