// Runs itself again by exec, which ends by exit: what the second run printed is flushed at the
// end of the run, though the count of allocations stopped at the exec.
#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc == 1) {
        std::printf("first\n");
        std::fflush(stdout);
        char again[] = "again";
        char* const args[] = {argv[0], again, nullptr};
        execv("/proc/self/exe", args);
        return 1;
    }
    std::printf("second\n");
}
