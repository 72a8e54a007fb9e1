// A program that prints where a variable lives, which differs from one run to the next.
#include <iostream>

int main()
{
    int x = 5;
    std::cout << "x lives at " << &x << '\n';
    int y = x + 1;
    std::cout << y << '\n';
}
