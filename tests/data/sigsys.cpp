// Sets a handler of its own for SIGSYS, reads it back, and raises the signal: the handler's
// write and the writes around it all reach the output.
#include <csignal>
#include <iostream>
#include <unistd.h>

void handled(int /*signal*/)
{
    static_cast<void>(write(1, "handled\n", 8));
}

int main()
{
    std::signal(SIGSYS, handled);
    struct sigaction now {};
    sigaction(SIGSYS, nullptr, &now);
    std::cout << (now.sa_handler == handled ? "kept" : "not kept") << std::endl;
    std::raise(SIGSYS);
    std::cout << "after" << std::endl;
}
