// Every variable of its environment, in order, and one that the user set.
// sweep-env: SWEEP_NAME=a learner's value
#include "seen.h"
#include <cstdio>
#include <cstdlib>

extern char** environ;

int main()
{
    int count = 0;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        seen("env %s", *entry);
        ++count;
    }
    seen("count %d", count);
    char const* name = std::getenv("SWEEP_NAME");
    std::printf("SWEEP_NAME=%s\n", name != nullptr ? name : "(unset)");
}
