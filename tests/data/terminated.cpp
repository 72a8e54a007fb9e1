// Ended by a signal that it leaves at its default, once it has allocated, never writing again.
#include <csignal>
#include <iostream>

int main()
{
    std::cout << "before" << std::endl;
    static_cast<void>(new int(1));
    static_cast<void>(new int(2));
    std::raise(SIGTERM);
}
