// A program of a learner's own, for explain: two threads each build a string too long for the
// string's own buffer, and main writes once both have ended.
#include <iostream>
#include <string>
#include <thread>

int main()
{
    std::string first;
    std::string second;
    std::thread one([&first] { first = std::string(100, 'a'); });
    std::thread two([&second] { second = std::string(200, 'b'); });
    one.join();
    two.join();
    std::cout << first.size() + second.size() << " characters" << std::endl;
}
