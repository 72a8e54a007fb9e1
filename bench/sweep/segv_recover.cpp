// A SIGSEGV handler that jumps back, so the program survives its own fault.
#include "seen.h"
#include <csetjmp>
#include <csignal>
#include <cstdio>

static sigjmp_buf back;

static void on_segv(int)
{
    siglongjmp(back, 1);
}

int main()
{
    std::signal(SIGSEGV, on_segv);
    std::printf("before the fault\n");
    if (sigsetjmp(back, 1) == 0) {
        int* volatile pointer = nullptr;
        *pointer = 1;
    }
    std::printf("recovered\n");
}
