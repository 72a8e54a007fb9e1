// explain's command line: what it asks for, or why it is none that explain takes, and the usage
// and the help that explain prints.
#pragma once

#include "request.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The request on the command line, or why it is none that explain takes, in a line that says
// what to write instead where that can be told, or --help among explain's own options (not among
// the arguments that a program's run gets).
struct Parsed {
    std::optional<Request> request;
    std::string why;
    bool help = false;
};
Parsed parse(std::vector<std::string_view> const& args);

// The usage, each way to call explain on a line of its own.
std::string usageLine();

// The usage, the options and the legend, for --help.
void help();
