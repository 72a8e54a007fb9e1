// Blocks every signal, SIGSYS among them, before it writes.
#include <csignal>
#include <iostream>

int main()
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, nullptr);
    std::cout << "blocked" << std::endl;
}
