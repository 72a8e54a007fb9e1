// exit called from a thread while main waits on a join that never comes.
#include "seen.h"
#include <cstdio>
#include <cstdlib>
#include <thread>

int main()
{
    std::printf("main waits\n");
    std::thread([] {
        std::printf("the thread ends the process\n");
        std::exit(8);
    }).join();
}
