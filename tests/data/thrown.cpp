// A program of a learner's own, for explain: it prints a line, then throws what its argument
// names, and nothing catches it: a std::out_of_range from at() (by default), a std::runtime_error
// of its own, an int, or a struct that is no std::exception.
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

struct Unexpected {};

int main(int argc, char* argv[])
{
    std::string const what = argc > 1 ? argv[1] : "at";
    std::vector<int> v(3);
    std::cout << "before the throw" << std::endl;
    if (what == "runtime") {
        throw std::runtime_error("no file named data.txt");
    }
    if (what == "int") {
        throw 42;
    }
    if (what == "struct") {
        throw Unexpected{};
    }
    return v.at(9);
}
