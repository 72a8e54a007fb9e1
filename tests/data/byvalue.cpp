// Squaring by value: the parameter is a copy of the argument, which the function changes.
#include <iostream>

int square(int n)
{
    n *= n;
    return n;
}

int main()
{
    int x = 3;
    std::cout << square(x) << "\n";
}
