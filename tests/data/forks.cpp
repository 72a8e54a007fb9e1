// A threaded program that forks: one thread allocates and releases a block again and again while
// the main thread forks 50 children, each of which allocates once and ends by _exit. A child
// begins as a copy of the parent, locks and all, whatever its other thread was doing.
#include <atomic>
#include <cstdio>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

int main()
{
    std::atomic<bool> done{false};
    std::thread allocator([&] {
        while (!done) {
            delete new int(0);
        }
    });
    int ended = 0;
    for (int i = 0; i < 50; ++i) {
        pid_t const child = fork();
        if (child == 0) {
            delete new int(1);
            _exit(0);
        }
        int status = 0;
        ended += waitpid(child, &status, 0) == child && WIFEXITED(status) ? 1 : 0;
    }
    done = true;
    allocator.join();
    std::printf("%d children ended\n", ended);
}
