// A program of a learner's own, for explain: a loop that forgot to count, so that it writes the
// same line until it is stopped.
#include <iostream>

int main()
{
    int i = 1;
    while (i <= 5) {
        std::cout << "Counting: " << i << "\n";
    }
}
