// A first-year lab's lessons for --steps: a declaration without a value, a block's brace, a loop
// that calls, recursion that returns early, pointers into an array and onto the heap, a reference
// bound anew, a temporary argument, and copies of a variable, a value and a range's element.
#include <iostream>
#include <string>

int square(int n)
{
    return n * n;
}

int factorial(int n)
{
    if (n <= 1) {
        return 1;
    }
    int rest;
    rest = factorial(n - 1);
    return n * rest;
}

int total(int const values[], int count)
{
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += values[i];
    }
    return sum;
}

void greet(std::string const& name)
{
    std::cout << "hi " << name << '\n';
}

int main()
{
    int count;
    count = 3;
    {
        int inner = 2;
        std::cout << inner << '\n';
    }
    for (int i = 1; i <= 3; ++i) {
        double half;
        half = i / 2.0;
        std::cout << square(i) << ' ' << half << '\n';
    }
    int scores[3] = {10, 6, 8};
    int* p = scores;
    p = p + 2;
    for (int& s : scores) {
        s += 1;
    }
    int* heap = new int(5);
    *heap = 6;
    delete heap;
    std::cout << factorial(3) << ' ' << total(scores, count) << ' ' << *p << '\n';
    greet("Bob");
    for (int copy : scores) {
        std::cout << copy << ' ';
    }
    int const* end = scores + 3;
    return static_cast<int>(end - p) - 1;
}
