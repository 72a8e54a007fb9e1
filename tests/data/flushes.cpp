// Every cause of a write that explain names, one a line, each told by the call that made it:
// std::flush, a stream's flush, C's fflush, a full buffer (from functions whose names hold
// "endl" and "flush", which are no std::endl), std::unitbuf, the program's own write(2), cerr's
// tie, and the end of the run.
#include <cstdio>
#include <iostream>
#include <string>

#include <unistd.h>

void endlessly()
{
    std::cout << std::string(5000, 'x');
}

void flushAll()
{
    std::cout << std::string(5000, 'y');
}

int main()
{
    std::cout << "manipulator" << std::flush;
    std::cout << "member";
    std::cout.flush();
    std::printf("from C\n");
    std::fflush(stdout);
    endlessly();
    flushAll();
    std::cout << std::unitbuf << "unit";
    std::cout << std::nounitbuf;
    static_cast<void>(write(STDOUT_FILENO, "own\n", 4));
    std::cout << "before cerr\n";
    std::cerr << "on standard error\n";
    std::cout << "left to the end\n";
}
