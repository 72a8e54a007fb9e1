// A thread that writes without end, cancelled in the middle of its writes, then joined.
#include <pthread.h>
#include <unistd.h>

void* writing(void* /*unused*/)
{
    for (;;) {
        static_cast<void>(write(STDOUT_FILENO, "written\n", 8));
    }
}

int main()
{
    pthread_t thread{};
    pthread_create(&thread, nullptr, writing, nullptr);
    usleep(20000);
    pthread_cancel(thread);
    pthread_join(thread, nullptr);
    static_cast<void>(write(STDOUT_FILENO, "joined\n", 7));
}
