// A program of a learner's own, for explain: it writes a line, then never ends.
#include <iostream>

int main()
{
    std::cout << "started" << std::endl;
    for (;;) {
    }
}
