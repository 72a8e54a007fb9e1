// Squaring by reference to const: the parameter refers to the argument, and no copy is made.
#include <iostream>

int square(int const& n)
{
    return n * n;
}

int main()
{
    int x = 3;
    std::cout << square(x) << "\n";
}
