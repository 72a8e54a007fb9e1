// Run with LD_PRELOAD set by the user: it reads the variable, and whether its library loaded.
// sweep-env: LD_PRELOAD=./preloaded.so
#include "seen.h"
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

int main()
{
    char const* preload = std::getenv("LD_PRELOAD");
    seen("LD_PRELOAD=%s", preload != nullptr ? preload : "(unset)");
    void* const marker = dlsym(RTLD_DEFAULT, "sweep_preloaded_marker");
    std::printf("preloaded library loaded: %s\n", marker != nullptr ? "yes" : "no");
}
