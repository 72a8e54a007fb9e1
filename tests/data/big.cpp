// A program of a learner's own, for explain: it writes 2,000,000 bytes, more than explain shows.
#include <iostream>
#include <string>

int main()
{
    std::string const line(99, '.');
    for (int i = 0; i < 20000; ++i) {
        std::cout << line << '\n';
    }
}
