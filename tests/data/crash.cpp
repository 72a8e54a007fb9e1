// A program of a learner's own, for explain: it writes a line, then crashes.
#include <csignal>
#include <iostream>

int main()
{
    std::cout << "before the crash" << std::endl;
    std::raise(SIGSEGV);
}
