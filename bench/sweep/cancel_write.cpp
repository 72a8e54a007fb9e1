// A thread cancelled in a write that blocks, on a pipe that nobody reads, after lines of output.
#include "seen.h"
#include <pthread.h>
#include <unistd.h>

static int ends[2];

static void* writer(void*)
{
    char const text[] = "a line from the thread\n";
    for (int i = 0; i < 10; ++i) {
        ssize_t const written = write(1, text, sizeof text - 1);
        (void)written;
    }
    static char block[4096];
    for (;;) {
        ssize_t const written = write(ends[1], block, sizeof block);
        (void)written;
    }
    return nullptr;
}

int main()
{
    seen("pipe %d", pipe(ends));
    pthread_t thread{};
    pthread_create(&thread, nullptr, writer, nullptr);
    usleep(100000);
    seen("cancel %d", pthread_cancel(thread));
    void* result = nullptr;
    pthread_join(thread, &result);
    seen("cancelled %d", result == PTHREAD_CANCELED);
    char const text[] = "main ends\n";
    ssize_t const written = write(1, text, sizeof text - 1);
    (void)written;
}
