// A stand-in program that ends through finishRun, so that a test can reach every way a run can
// end, whichever of them the real programs reach. It writes its first argument and a std::endl,
// then its second argument, left for the final flush, and ends with its further arguments, if
// any, as the pieces of the problem line.
#include "finish_run.h"

#include <iostream>

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::cerr << "usage: finish_fixture FLUSHED UNFLUSHED [PROBLEM PIECE...]\n";
        return 2;
    }
    std::cout << argv[1] << std::endl;
    std::cout << argv[2];
    if (argc == 3) {
        return finishRun("fixture");
    }
    if (argc == 4) {
        return finishRun("fixture", {argv[3]});
    }
    return finishRun("fixture", {argv[3], argv[4]});
}
