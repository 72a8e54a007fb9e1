// Many processes that report at once: the program forks the number of children it is given
// (20 by default), which wait on one pipe so as to start together; each then allocates and
// releases a block the given number of times (5000 by default), so that its report fills its
// batch again and again while the others fill theirs. It says how many children ended well.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    int const children = argc > 1 ? std::atoi(argv[1]) : 20;
    int const each = argc > 2 ? std::atoi(argv[2]) : 5000;
    std::array<int, 2> go{};
    if (pipe(go.data()) != 0) {
        return 1;
    }
    std::vector<pid_t> started;
    for (int i = 0; i < children; ++i) {
        pid_t const child = fork();
        if (child == 0) {
            close(go.at(1));
            char byte = 0;
            static_cast<void>(read(go.at(0), &byte, 1)); // until the parent closes its end
            for (int k = 0; k < each; ++k) {
                int* volatile block = new int(k); // volatile: the pair may not be left out
                delete block;
            }
            std::exit(0);
        }
        started.push_back(child);
    }
    close(go.at(1));
    int ended = 0;
    for (pid_t const child : started) {
        int status = 0;
        ended +=
            waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0
                ? 1
                : 0;
    }
    std::printf("%d children ended\n", ended);
}
