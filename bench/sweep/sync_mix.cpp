// printf and std::cout kept in step, as by default: one buffer, C stdio's.
#include "seen.h"
#include <cstdio>
#include <iostream>

int main()
{
    std::printf("printf one\n");
    std::cout << "cout one\n";
    std::printf("printf two ");
    std::cout << "cout two" << std::endl;
    std::fflush(stdout);
    std::printf("printf three\n");
}
