// A thread cancelled in the middle of its calls, then joined: one that writes without end, or,
// given "reads", one that waits to read an input that never comes.
#include <cstring>
#include <pthread.h>
#include <unistd.h>

void* writing(void* /*unused*/)
{
    for (;;) {
        static_cast<void>(write(STDOUT_FILENO, "written\n", 8));
    }
}

void* reading(void* /*unused*/)
{
    char got = 0;
    static_cast<void>(read(STDIN_FILENO, &got, 1));
    static_cast<void>(write(STDOUT_FILENO, "read\n", 5));
    return nullptr;
}

int main(int argc, char** argv)
{
    bool const reads = argc == 2 && std::strcmp(argv[1], "reads") == 0;
    pthread_t thread{};
    pthread_create(&thread, nullptr, reads ? reading : writing, nullptr);
    usleep(20000);
    pthread_cancel(thread);
    pthread_join(thread, nullptr);
    static_cast<void>(write(STDOUT_FILENO, "joined\n", 7));
}
