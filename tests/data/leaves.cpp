// A program that leaves a child running in a session of its own, which holds its output open,
// and prints the child's id. The child says when it has its session, out of the program's
// process group, before the program ends.
#include <iostream>
#include <unistd.h>

int main()
{
    int ready[2];
    if (pipe(ready) != 0) {
        return 1;
    }
    pid_t const child = fork();
    if (child == 0) {
        setsid();
        static_cast<void>(write(ready[1], "!", 1));
        sleep(60);
        _exit(0);
    }
    char got = 0;
    static_cast<void>(read(ready[0], &got, 1));
    std::cout << child << std::endl;
}
