// A program that takes its time: half a second between two lines.
#include "seen.h"
#include <iostream>
#include <unistd.h>

int main()
{
    std::cout << "first" << std::endl;
    usleep(500000);
    std::cout << "second\n";
}
