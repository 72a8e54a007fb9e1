// The plainest program: a line through std::cout, flushed at the end of the run.
#include "seen.h"
#include <iostream>

int main()
{
    std::cout << "Hello, sweep\n";
}
