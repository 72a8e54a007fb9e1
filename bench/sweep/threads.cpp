// Threads that print in turns while others allocate and release.
#include "seen.h"
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

int main()
{
    std::mutex lock;
    std::condition_variable turned;
    int turn = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        // `t` is copied because the loop goes on changing it; the lock, condition and turn are
        // shared by reference and outlive the threads through the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                std::unique_lock<std::mutex> held(lock);
                // Turns 0, 1, 2, 3 belong to threads 0, 1, 2, 0.
                turned.wait(held, [&] { return turn % 3 == t; });
                std::cout << "thread " << t << " line " << i << std::endl;
                ++turn;
                // All must wake: a single notification could reach a thread whose turn it is not.
                turned.notify_all();
            }
        });
    }
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i) {
                std::vector<std::string> strings(4, std::string(40, 'x'));
                (void)strings;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::cout << "joined\n";
}
