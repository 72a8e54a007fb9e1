// A program that crashes with its lines still in the buffer: none of them reaches the output.
#include <cstdio>
#include <iostream>

int main()
{
    std::cout << "first line\n";
    std::printf("still in the buffer");
    int* volatile nowhere = nullptr;
    *nowhere = 1;
}
