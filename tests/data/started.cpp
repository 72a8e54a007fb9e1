// A program of a learner's own, for explain: a thread that writes, and another program, started
// through the shell, that writes to the same standard output.
#include <cstdlib>
#include <iostream>
#include <thread>

int main()
{
    std::thread writer([] { std::cout << "from a thread" << std::endl; });
    writer.join();
    std::cout << "from main" << std::endl;
    if (std::system("echo from another program") != 0) {
        return 1;
    }
    std::cout << "after it" << std::endl;
}
