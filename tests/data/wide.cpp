// A program of a learner's own, for explain: a few steps that write 300,000 bytes at once.
#include <iostream>
#include <string>

int main()
{
    std::string const line(300000, '.');
    std::cout << line << '\n';
}
