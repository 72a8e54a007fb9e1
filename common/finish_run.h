// finishRun: how every program ends its run. Whatever went wrong, all that the program wrote
// reaches standard output, standard error says in one line each what was lost or what failed,
// and the exit status is 1.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <new>

// Whether output to standard output has been lost. The stream alone cannot always tell: on a
// terminal C stdio writes each line itself, and when that write fails it drops the line and
// keeps the error to itself.
inline bool outputLost()
{
    return !std::cout || std::ferror(stdout) != 0;
}

// Flushes standard output and returns the status for main to return: 0 when all of the output
// was written and there is no `problem`, otherwise 1. Lost output comes first, as
// "PROGRAM: write error", with the system's reason when this last flush is the write that
// failed; after an earlier failure the reason is gone. Then `problem`, if any, follows on a line
// of its own: it comes in fixed pieces, so that reporting it needs no memory.
inline int finishRun(char const* program, std::initializer_list<char const*> problem = {})
{
    bool const failedEarlier = outputLost();
    std::cout.flush();
    int status = 0;
    if (outputLost()) {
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

// From here on, memory that runs out ends the run at once, as finishRun ends it: what was
// written so far reaches standard output, and "PROGRAM: memory exhausted" follows, with status
// 1. No exception is thrown, since throwing one may need memory too: libstdc++ aborts when it
// has none left for it.
inline void finishWhenMemoryRunsOut(char const* program)
{
    static char const* name = nullptr;
    name = program;
    std::set_new_handler([] { std::exit(finishRun(name, {"memory exhausted"})); });
}
