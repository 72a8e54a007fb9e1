// Prints a pointer to the stack and one to the heap.
#include "seen.h"
#include <iostream>

int main()
{
    int local = 1;
    int* heap = new int(2);
    std::cout << "stack " << &local << " heap " << heap << '\n';
    delete heap;
}
