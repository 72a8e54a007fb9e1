// A stand-in for a probed build, which explain runs in its place to meet what can go wrong with
// a build: STAND_IN=plain writes a line and no report, as a build without the probe does;
// STAND_IN=cut reports one allocation and stops, as the report of a run that ends by _exit
// does; STAND_IN=signal
// writes a line and is ended by SIGTERM, as a program that crashes is.
#include "finish_run.h"
#include "probe_report.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include <unistd.h>

int main()
{
    char const* const how = std::getenv("STAND_IN");
    std::string_view const mode = how == nullptr ? "" : how;
    std::cout << "stand-in" << std::endl;
    char const* const fd = std::getenv(probe::fdVariable);
    if (mode == "cut" && fd != nullptr) {
        constexpr std::string_view event = "+ 24 1 9 -1 0\n";
        if (write(std::atoi(fd), event.data(), event.size()) < 0) {
            return 1;
        }
    }
    if (mode == "signal" && std::raise(SIGTERM) != 0) {
        return 1;
    }
    return finishRun("stand-in");
}
