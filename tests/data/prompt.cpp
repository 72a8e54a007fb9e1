// A learner's prompt in C stdio: printf, then scanf. Typed at a terminal, the prompt shows before
// the program waits, as C stdio flushes its line-buffered output when it reads a terminal; from a
// pipe, it waits in the buffer and goes out with the answer's line.
#include <cstdio>

int main()
{
    int n = 0;
    std::printf("A number? ");
    if (std::scanf("%d", &n) != 1) {
        return 1;
    }
    std::printf("twice %d is %d\n", n, 2 * n);
}
