// A loop whose strings differ in length from pass to pass, and which prints every third one: its
// blocks are of seven sizes in turn, from one line.
#include <cstdlib>
#include <iostream>
#include <string>
int main(int argc, char* argv[])
{
    long const n = argc > 1 ? std::atol(argv[1]) : 1000;
    for (long i = 0; i < n; ++i) {
        std::string s(40 + i % 7 * 20, 'x');
        if (i % 3 == 0) {
            std::cout << s.size() << std::endl;
        }
    }
}
