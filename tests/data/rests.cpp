// Rests for two and a half seconds, then says so.
#include <chrono>
#include <iostream>
#include <thread>

int main()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    std::cout << "rested\n";
}
