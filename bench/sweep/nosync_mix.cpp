// printf and std::cout after sync_with_stdio(false): two buffers, flushed in an order of their own.
#include "seen.h"
#include <cstdio>
#include <iostream>

int main()
{
    std::ios::sync_with_stdio(false);
    std::printf("printf one\n");
    std::cout << "cout one\n";
    std::printf("printf two\n");
    std::cout << "cout two" << std::endl;
    std::printf("printf three\n");
}
