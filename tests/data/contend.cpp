// Two threads that contend for standard output's lock and the probe's: one prints with printf
// and flushes each line, so that its write is made inside fflush, under standard output's lock,
// while the other allocates and releases a block again and again.
#include <cstdio>
#include <thread>

int main()
{
    std::thread printer([] {
        for (int i = 0; i < 2000; ++i) {
            std::printf("line %d\n", i);
            std::fflush(stdout);
        }
    });
    for (int i = 0; i < 20000; ++i) {
        delete new int(i);
    }
    printer.join();
}
