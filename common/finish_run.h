// finishRun: how every program ends its run. Whatever went wrong, all that the program wrote
// reaches standard output, standard error says in one line each what was lost or what failed,
// and the exit status is 1.
#pragma once

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <iostream>

// Flushes standard output and returns the status for main to return: 0 when all of the output
// was written and there is no `problem`, otherwise 1. Lost output comes first, as
// "PROGRAM: write error", with the system's reason when this last flush is the write that
// failed; after an earlier failure the reason is gone. Then `problem`, if any, follows on a line
// of its own: it comes in fixed pieces, so that reporting it needs no memory.
inline int finishRun(char const* program, std::initializer_list<char const*> problem = {})
{
    bool const failedEarlier = !std::cout;
    std::cout.flush();
    int status = 0;
    if (!std::cout) {
        std::cerr << program << ": write error";
        if (!failedEarlier) { // the write that failed has just set errno
            std::cerr << ": " << std::strerror(errno);
        }
        std::cerr << "\n";
        status = 1;
    }
    if (problem.size() != 0) {
        std::cerr << program << ": ";
        for (char const* piece : problem) {
            std::cerr << piece;
        }
        std::cerr << "\n";
        status = 1;
    }
    return status;
}
