// Closes every descriptor above 2, as a daemon does, then writes and allocates.
#include "seen.h"
#include <iostream>
#include <string>
#include <unistd.h>

int main()
{
    int closed = 0;
    for (int fd = 3; fd < 4096; ++fd) {
        closed += close(fd) == 0;
    }
    seen("closed %d", closed);
    std::string const text(100, 'y');
    std::cout << "after closing: " << text.size() << std::endl;
    std::cout << "and again\n";
}
