// Variables declared on the last line of their block, which ends before the next line runs: a
// loop's body, a block of its own and an if's.
#include <iostream>

int main()
{
    int total = 0;
    for (int i = 0; i < 2; i++) {
        total += i;
        int square = i * i;
    }
    {
        int last = 5;
    }
    if (total > 0) {
        int inIf = total;
    }
    std::cout << total << "\n";
}
