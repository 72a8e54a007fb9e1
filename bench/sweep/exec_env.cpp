// Replaces itself with env, given an environment of one variable: env must print just that.
#include "seen.h"
#include <cstdio>
#include <cstring>

int main()
{
    std::printf("before exec\n");
    std::fflush(stdout);
    char only[] = "ONLY=this";
    char* environment[] = {only, nullptr};
    execle("/usr/bin/env", "env", static_cast<char*>(nullptr), environment);
    seen("execle failed: %s", std::strerror(errno));
    return 1;
}
