// Conditions that call a function of the program's: one call alone, one compared, one
// combined with a condition that calls nothing, and one that names two calls.
#include <iostream>

bool isEven(int n)
{
    return n % 2 == 0;
}

int twice(int n)
{
    return n * 2;
}

int main()
{
    int x = 3;
    if (isEven(x)) {
        std::cout << "even\n";
    }
    while (twice(x) < 20) {
        x = x + 3;
    }
    if (twice(x) + x > 30 && x > 2) {
        std::cout << "big\n";
    }
    if (isEven(x) || isEven(x + 1)) {
        x = x + 1;
    }
    return 0;
}
