// A recursion that counts its calls in the caller's variable, through a reference in every call.
#include <iostream>

void countdown(int& calls, int n)
{
    ++calls;
    if (n > 0) {
        countdown(calls, n - 1);
    }
}

int main()
{
    int calls = 0;
    countdown(calls, 3);
    std::cout << calls << "\n";
}
