#include "shown_live.h"

#include <unistd.h>

int liveScreen()
{
    if (isatty(STDIN_FILENO) == 0) {
        return -1;
    }
    for (int const screen : {STDOUT_FILENO, STDERR_FILENO}) {
        if (isatty(screen) != 0) {
            return screen;
        }
    }
    return -1;
}

void endLive(int screen, std::string const& name, harness::Outcome const& run)
{
    // Output that was cut, or did not end its line, leaves the line for the program's own.
    bool const lineEnded =
        run.out.size() == run.outSize && (run.out.empty() || run.out.back() == '\n');
    std::string line = lineEnded ? "" : "\n";
    line += "explain: " + name +
            (run.interrupted ? " was stopped"
             : run.timedOut  ? " was stopped at its time limit"
                             : " has ended") +
            "; above, as it ran; below, explained\n";
    harness::passOn(screen, line);
}
