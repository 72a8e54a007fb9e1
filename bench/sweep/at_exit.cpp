// atexit handlers and a global's destructor that print after main returns.
#include "seen.h"
#include <cstdlib>
#include <iostream>

struct Farewell {
    ~Farewell()
    {
        std::cout << "global destroyed\n";
    }
};
static Farewell const farewell;

int main()
{
    std::atexit([] { std::cout << "atexit handler" << std::endl; });
    std::cout << "main returns\n";
}
