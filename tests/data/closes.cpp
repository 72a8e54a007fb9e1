// A program that closes its standard output and writes on: its write fails, as its own, and it
// ends with a status of its own choosing.
#include <iostream>
#include <unistd.h>

int main()
{
    std::cout << "shown" << std::endl;
    close(STDOUT_FILENO);
    std::cout << "lost" << std::endl;
    return std::cout ? 0 : 4;
}
