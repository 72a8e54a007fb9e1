// The user's own variables that share the names of explain's probe's.
// sweep-env: ALLOC_PROBE_FD=2
// sweep-env: ALLOC_PROBE_STACKS=1
// sweep-env: ALLOC_PROBE_CALLS=1
#include "seen.h"
#include <cstdio>
#include <cstdlib>

int main()
{
    char const* names[] = {"ALLOC_PROBE_FD", "ALLOC_PROBE_STACKS", "ALLOC_PROBE_CALLS"};
    for (char const* name : names) {
        char const* value = std::getenv(name);
        std::printf("%s=%s\n", name, value != nullptr ? value : "(unset)");
    }
    int* block = new int(3);
    delete block;
}
