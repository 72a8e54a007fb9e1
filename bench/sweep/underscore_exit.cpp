// _exit with output still in the buffer: it is lost, and the status passes on.
#include "seen.h"
#include <cstdio>
#include <iostream>

int main()
{
    std::cout << "flushed" << std::endl;
    std::printf("never written\n");
    _exit(3);
}
