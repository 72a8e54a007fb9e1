// A program that writes other output each time it runs: it counts its runs in the file that
// RUNS_FILE names, and prints a line of one x a run so far, and a line for each of them.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

int main()
{
    char const* const file = std::getenv("RUNS_FILE");
    if (file == nullptr) {
        return 1;
    }
    std::string runs;
    std::ifstream(file) >> runs;
    std::ofstream(file) << runs + "x";
    std::cout << "start\n";
    std::cout << runs << '\n';
    for (char const run : runs) {
        std::cout << "again " << run << '\n';
    }
    std::cout << "end\n";
}
