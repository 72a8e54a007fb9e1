// Starts another program through vfork, whose child shares the program's memory until it
// replaces itself, then allocates again once the child has ended.
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

int main()
{
    static_cast<void>(new int(1));
    pid_t const child = vfork();
    if (child == 0) {
        execlp("true", "true", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    static_cast<void>(new int(2));
    std::cout << "ended " << status << std::endl;
}
