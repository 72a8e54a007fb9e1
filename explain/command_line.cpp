#include "command_line.h"

#include "view.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace {

#include "programs.inc" // the build's list: std::array<Program, N> const programs

// Whether an argument names a C++ source file.
bool isSourceFile(std::string_view arg)
{
    std::array<std::string_view, 4> const suffixes = {".cpp", ".cc", ".cxx", ".C"};
    return std::any_of(suffixes.begin(), suffixes.end(), [&](std::string_view suffix) {
        return arg.size() > suffix.size() && arg.substr(arg.size() - suffix.size()) == suffix;
    });
}

Program const* programNamed(std::string_view name)
{
    for (auto const& program : programs) {
        if (name == program.name) {
            return &program;
        }
    }
    return nullptr;
}

// Whether `word` is a path, not a bare name, to a file that can be run: a program built
// elsewhere.
bool builtElsewhere(std::string_view word)
{
    std::string const path(word);
    std::error_code error;
    return path.find('/') != std::string::npos && std::filesystem::is_regular_file(path, error) &&
           access(path.c_str(), X_OK) == 0;
}

// Why `word`, which names neither a program of this project nor a source file, is no program to
// explain.
std::string notAProgram(std::string_view word)
{
    std::string const name(word);
    std::error_code error;
    // What is here by that name that explain takes: a program in this folder, or its source.
    std::vector<std::string> meant;
    if (name.find('/') == std::string::npos && builtElsewhere("./" + name)) {
        meant.push_back("./" + name);
    }
    if (std::filesystem::is_regular_file(name + ".cpp", error)) {
        meant.push_back(name + ".cpp");
    }
    if (!meant.empty()) {
        return "'" + name + "' is neither a program of this project nor a source file; did you " +
               "mean " + meant.front() + (meant.size() > 1 ? " or " + meant.back() : "") + "?";
    }
    std::string ours;
    for (auto const& program : programs) {
        ours += (ours.empty() ? "" : ", ") + std::string(program.name);
    }
    return "'" + name + "' is neither a program of this project (" + ours +
           ") nor a source file (.cpp); a program built elsewhere is named by its path, as ./" +
           name + ", or follows --run";
}

} // namespace

std::string usageLine()
{
    std::string line = "usage: explain [options] ";
    for (auto const& program : programs) {
        line += (&program == programs.data() ? "" : "|") + std::string(program.name);
    }
    return line + "\n       explain [options] [--std=c++NN] FILE.cpp [-- ARGS...]"
                  "\n       explain [options] --run PROGRAM [ARGS...]"
                  "\n       explain [options] ./PROGRAM [ARGS...]"
                  "\n       explain [options] [--std=c++NN] --compare A B"
                  "\noptions: [--terminal] [--steps] [--steps-at-most N] [--timeout SECONDS]"
                  "\n         [--html|--markdown]\n";
}

void help()
{
    std::cout
        << usageLine()
        << "Runs the program and shows its standard output, with a mark at the byte of each\n"
           "write to standard output, read of standard input, allocation and release, with its\n"
           "cause and the line of the program's source that led to it.\n"
           "  --terminal         run it on a pseudo-terminal, as when it is run by hand (its\n"
           "                     standard input too, where explain's is a terminal)\n"
           "  --timeout SECONDS  how long the program may run, 10 seconds by default\n"
           "  --html             one page, with the source beside the output, to open in a\n"
           "                     browser: for a slide, a handout, or to predict, then reveal\n"
           "  --markdown         the output and a table of the marks, for a course's notes\n"
           "  --compare A B      two runs, aligned as a diff: rows and marks of both once,\n"
           "                     those of A alone after -, those of B alone after +\n"
           "  --steps            the steps of its own source too, between the rows of its\n"
           "                     output: each line, its function, and each variable that\n"
           "                     it makes, changes or hides, from a run under gdb\n"
           "  --steps-at-most N  the steps, and at most N of them, 2000 by default\n"
           "  --run PROGRAM      a program built elsewhere, by its path or on the PATH, with\n"
           "                     the probe loaded into it; a path, as ./a.out, says as much\n"
           "  --                 the end of the options: the program follows, then its\n"
           "                     arguments\n"
           "A program that reads gets explain's own standard input.\n"
           "A FILE.cpp is built with -Wall -Wextra, then the options in CXXFLAGS, by the\n"
           "compiler that CXX names; its warnings are shown on every run.\n"
           "\n"
        << legend();
}

Parsed parse(std::vector<std::string_view> const& args)
{
    Request request;
    auto const refused = [](std::string why) { return Parsed{std::nullopt, std::move(why)}; };
    std::vector<std::string> named; // what names a program to explain, in turn
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view const arg = args[i];
        if (arg == "--terminal") {
            request.terminal = true;
        } else if (arg == "--steps") {
            request.steps = true;
        } else if (arg == "--steps-at-most") {
            std::string const value = i + 1 < args.size() ? std::string(args[++i]) : "";
            char* end = nullptr;
            unsigned long long const most = std::strtoull(value.c_str(), &end, 10);
            if (value.empty() || value.front() == '-' || *end != '\0' || most == 0 ||
                most > 1000000) {
                return refused("--steps-at-most takes a whole number of steps from 1 to "
                               "1000000" +
                               (value.empty() ? "" : ", not '" + value + "'"));
            }
            request.steps = true;
            request.stepsAtMost = static_cast<std::size_t>(most);
        } else if (arg == "--html" || arg == "--markdown") {
            if (request.view != Request::View::Text) {
                return refused("one view at a time: --html or --markdown");
            }
            request.view = arg == "--html" ? Request::View::Html : Request::View::Markdown;
        } else if (arg == "--timeout") {
            if (i + 1 == args.size()) {
                return refused("--timeout takes a number of seconds");
            }
            std::string const value(args[++i]);
            char* end = nullptr;
            request.seconds = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !(request.seconds > 0) || request.seconds > 1e6) {
                return refused("--timeout takes a number of seconds above 0, not '" + value + "'");
            }
        } else if (arg == "--compare") {
            if (!named.empty()) {
                return refused("one program at a time, or --compare A B for two");
            }
            if (i + 3 != args.size()) {
                return refused("--compare takes two, last: each a program of this project or a "
                               "source file");
            }
            for (std::string_view const which : {args[i + 1], args[i + 2]}) {
                Request::Compared one;
                if (isSourceFile(which)) {
                    one.file = which;
                } else if ((one.program = programNamed(which)) == nullptr) {
                    return refused(notAProgram(which));
                }
                request.compared.push_back(one);
            }
            if (request.steps) {
                return refused("--steps is for one program, so far: not with --compare");
            }
            return {request, ""};
        } else if (arg == "--run") {
            // A program built elsewhere, by its path or on the PATH; what follows it, its
            // arguments.
            if (!named.empty()) {
                return refused(named.front() + " takes no arguments");
            }
            if (i + 1 == args.size()) {
                return refused("--run is followed by a program built elsewhere, and its "
                               "arguments");
            }
            request.built = args[i + 1];
            named.emplace_back(args[i + 1]);
            request.args.assign(args.begin() + static_cast<long>(i + 2), args.end());
            break;
        } else if (arg == "--") {
            // The end of explain's options: the program follows, whatever its name, and then
            // its arguments.
            if (!named.empty()) {
                return refused(named.front() + " takes no arguments");
            }
            if (i + 1 == args.size()) {
                return refused("-- ends the options: a program follows it");
            }
            std::string_view const word = args[i + 1];
            named.emplace_back(word);
            request.args.assign(args.begin() + static_cast<long>(i + 2), args.end());
            if (isSourceFile(word)) {
                request.file = word;
            } else if ((request.program = programNamed(word)) != nullptr) {
                if (!request.args.empty()) {
                    return refused(named.front() + " takes no arguments");
                }
            } else if (builtElsewhere(word)) {
                request.built = word;
            } else {
                return refused(notAProgram(word));
            }
            break;
        } else if (arg.rfind("--std=", 0) == 0) {
            request.standard = std::string(arg.substr(2 + 4));
        } else if (isSourceFile(arg) && request.file.empty() && named.empty()) {
            request.file = arg;
            named.emplace_back(arg);
            if (i + 1 < args.size() && args[i + 1] != "--") {
                return refused("a file's arguments follow --: explain " + std::string(arg) +
                               " -- " + std::string(args[i + 1]));
            }
            request.args.assign(args.begin() + static_cast<long>(std::min(i + 2, args.size())),
                                args.end());
            break;
        } else if (arg.rfind('-', 0) == 0) {
            return refused("'" + std::string(arg) + "' is no option of explain's");
        } else if (named.empty() && (request.program = programNamed(arg)) != nullptr) {
            named.emplace_back(arg);
        } else if (named.empty() && builtElsewhere(arg)) {
            // A path to a program is a program built elsewhere, as after --run; what follows
            // it, its arguments.
            request.built = arg;
            named.emplace_back(arg);
            request.args.assign(args.begin() + static_cast<long>(i + 1), args.end());
            break;
        } else if (named.empty()) {
            return refused(notAProgram(arg));
        } else {
            return refused("one program at a time, not " + named.front() + " and " +
                           std::string(arg) + "; --compare A B compares two");
        }
    }
    if (named.empty()) {
        return refused("name a program of this project, a source file, or --run and a program "
                       "built elsewhere");
    }
    if (request.standard != "c++17" && request.file.empty()) {
        return refused("--std is for a source file: " + named.front() +
                       (request.program != nullptr ? " is built as C++17" : " is built already"));
    }
    return {request, ""};
}
