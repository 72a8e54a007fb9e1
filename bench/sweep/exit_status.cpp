// exit from a function called by main, with a buffered line, which exit flushes.
#include "seen.h"
#include <cstdio>
#include <cstdlib>

static void leave()
{
    std::printf("flushed by exit\n");
    std::exit(42);
}

int main()
{
    leave();
}
