// Puts a file of its own on descriptors 1000 to 1023 with dup2, then writes and allocates.
#include "seen.h"
#include <iostream>
#include <string>
#include <unistd.h>

int main()
{
    int const fd = open("/dev/null", O_WRONLY);
    int moved = 0;
    for (int target = 1000; target < 1024; ++target) {
        moved += dup2(fd, target) == target;
    }
    seen("moved %d", moved);
    std::string const text(100, 'y');
    std::cout << "after dup2: " << text.size() << std::endl;
    std::cout << "and again\n";
}
