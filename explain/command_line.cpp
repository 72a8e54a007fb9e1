/*
 * Turns the words after explain's name into one Request, or into a sentence that says why they
 * make none, and prints the usage and the help. parse reads the words once from left to right, and
 * the order of its tests decides what a word means. Each word that might name a program is tried
 * as a source file by its suffix, as a program in the build's list, then, outside --compare, as a
 * path to something that can be run. When all of these fail, notAProgram looks at the disk to word
 * the refusal. Checks that need the whole line wait until the loop has ended.
 */
#include "command_line.h"

#include "view.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace {

// The time limit's range: a run's limit is kept in whole milliseconds, and no run is left for
// more than a day.
constexpr double leastSeconds = 0.001;
constexpr double mostSeconds = 24 * 60 * 60;
// Written by hand for both the help and the refusal of --timeout, so it has to change together
// with leastSeconds and mostSeconds, which do the actual checking.
char const* const secondsRange = "from 0.001 to 86400 (a day)";

#include "programs.inc" // the build's list: std::array<Program, N> const programs

// Whether an argument names a C++ source file.
bool isSourceFile(std::string_view arg)
{
    // Case counts: "a.C" is a source file here and "a.c" is not.
    std::array<std::string_view, 4> const suffixes = {".cpp", ".cc", ".cxx", ".C"};
    return std::any_of(suffixes.begin(), suffixes.end(), [&](std::string_view suffix) {
        // The size is compared first, since the subtraction would wrap around for a word shorter
        // than the suffix. It must be strictly greater, so a bare ".cpp" with no name before it is
        // no source file.
        return arg.size() > suffix.size() && arg.substr(arg.size() - suffix.size()) == suffix;
    });
}

// The pointer leads into the build's own list, so it stays good for as long as that list does and
// the caller frees nothing. Null means no match, which parse takes as the sign to try the word as
// something else.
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
    // The slash is asked for first, so "a.out" fails even where such a file exists, while
    // "./a.out" can pass. A folder often has its execute bit set too, hence the test for a regular
    // file beside access. With the error_code, a path that cannot be looked at counts as false
    // instead of throwing.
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
        // At most two guesses are held, so front and back cover them all: for "sum" with both
        // files present, the end reads "did you mean ./sum or sum.cpp?".
        return "'" + name + "' is neither a program of this project nor a source file; did you " +
               "mean " + meant.front() + (meant.size() > 1 ? " or " + meant.back() : "") + "?";
    }
    std::string ours;
    for (auto const& program : programs) {
        ours += (ours.empty() ? "" : ", ") + std::string(program.name);
    }
    std::string const neither = "'" + name + "' is neither a program of this project (" + ours +
                                ") nor a source file (.cpp)";
    if (name.find('/') != std::string::npos) {
        // A path already: why it is none that can be run.
        std::string why = "not a file";
        if (std::filesystem::is_directory(name, error)) {
            why = "a folder";
        } else if (access(name.c_str(), X_OK) != 0) {
            // errno is read straight after access has failed; another call in between could
            // replace the reason.
            why = std::strerror(errno);
        }
        return neither + ", and as a path it names no program that can be run: " + why;
    }
    return neither + "; a program built elsewhere is named by its path, as ./" + name +
           ", or follows --run";
}

} // namespace

std::string usageLine()
{
    std::string line = "usage: explain [options] ";
    for (auto const& program : programs) {
        // The first program is recognised by its address, which works only while the loop takes
        // its elements by reference: a copy would never lie at programs.data(), and the list would
        // begin with "|".
        line += (&program == programs.data() ? "" : "|") + std::string(program.name);
    }
    return line + "\n       explain [options] [--std=c++NN] FILE.cpp [-- ARGS...]"
                  "\n       explain [options] --run PROGRAM [ARGS...]"
                  "\n       explain [options] ./PROGRAM [ARGS...]"
                  "\n       explain [options] [--std=c++NN] --compare A B"
                  "\noptions: [--terminal] [--steps] [--steps-at-most N] [--timeout SECONDS]"
                  "\n         [--html|--markdown|--json]\n";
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
           "  --timeout SECONDS  how long the program may run: 10 seconds by default,\n"
           "                     "
        << secondsRange
        << "\n"
           "  --html             one page, with the source beside the output, to open in a\n"
           "                     browser: for a slide, a handout, or to predict, then reveal\n"
           "  --markdown         the output and a table of the marks, for a course's notes\n"
           "  --json             the same facts as JSON Lines, a line for each row, mark\n"
           "                     and step, for another tool to read (docs/json.md)\n"
           "  --compare A B      two runs, aligned as a diff: rows and marks of both once,\n"
           "                     those of A alone after -, those of B alone after +\n"
           "  --steps            the steps of its own source too, between the rows of its\n"
           "                     output: each line, its function, and each variable that\n"
           "                     it makes, changes or hides, from a run under gdb\n"
           "  --steps-at-most N  the steps, and at most N of them, 2000 by default\n"
           "  --run PROGRAM      a program built elsewhere, by its path or on the PATH, with\n"
           "                     explain's probe, which watches it from inside, loaded into\n"
           "                     it; a path, as ./a.out, says as much\n"
           "  --                 the end of the options: the program follows, then its\n"
           "                     arguments\n"
           "A program that reads gets explain's own standard input.\n"
           "A FILE.cpp is built with -Wall -Wextra, then the options in CXXFLAGS, by the\n"
           "compiler that CXX names; its warnings are shown on every run. Whatever CXXFLAGS\n"
           "says, it keeps debug information and every allocation that the source makes.\n"
           "\n"
        << legend();
}

Parsed parse(std::vector<std::string_view> const& args)
{
    Request request;
    auto const refused = [](std::string why) { return Parsed{std::nullopt, std::move(why)}; };
    // Besides telling whether a program has been chosen yet, its first entry is the name that the
    // refusals quote, so each branch that accepts a program has to add to it.
    std::vector<std::string> named; // what names a program to explain, in turn
    bool compare = false;           // --compare: the words that name programs are its two
    bool optionsEnded = false;      // -- after --compare: the two follow, whatever their names
    std::string const compareTakes =
        "--compare takes two: each a program of this project or a source file";
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view const arg = args[i];
        // After a source file, what is no option of explain's is an argument of the file's.
        bool const afterFile = !request.file.empty() && !compare;
        // This test stands before all others, so that after --compare a plain word is always one
        // of the pair. Words that begin with '-' still reach the options below until a -- has been
        // seen.
        if (compare && (optionsEnded || arg.rfind('-', 0) != 0)) {
            // One of the two, after --compare's -- whatever its name.
            Request::Compared one;
            if (isSourceFile(arg)) {
                one.file = arg;
            } else if ((one.program = programNamed(arg)) == nullptr) {
                return refused(notAProgram(arg));
            }
            request.compared.push_back(one);
            named.emplace_back(arg);
        } else if (arg == "--help") {
            // Returns at once, so words after --help are not checked, while a mistake before it
            // has already been refused.
            return {std::nullopt, "", true};
        } else if (arg == "--terminal") {
            request.terminal = true;
        } else if (arg == "--steps") {
            request.steps = true;
        } else if (arg == "--steps-at-most") {
            // Stepping i past the value keeps the loop from reading it again as a program's name.
            // A missing value becomes an empty string, which the check below refuses.
            std::string const value = i + 1 < args.size() ? std::string(args[++i]) : "";
            char* end = nullptr;
            unsigned long long const most = std::strtoull(value.c_str(), &end, 10);
            // strtoull takes a minus sign and wraps the number around, so the sign is looked for
            // by hand. "20x" stops at the 'x' and fails on *end, and a number too large for the
            // type comes back as its maximum, which is over the limit.
            if (value.empty() || value.front() == '-' || *end != '\0' || most == 0 ||
                most > 1000000) {
                return refused("--steps-at-most takes a whole number of steps from 1 to "
                               "1000000" +
                               (value.empty() ? "" : ", not '" + value + "'"));
            }
            request.steps = true;
            request.stepsAtMost = static_cast<std::size_t>(most);
        } else if (arg == "--html" || arg == "--markdown" || arg == "--json") {
            // Text stands for no view chosen yet, so a second view option is refused even when it
            // repeats the first.
            if (request.view != Request::View::Text) {
                return refused("one view at a time: --html, --markdown or --json");
            }
            request.view = arg == "--html"       ? Request::View::Html
                           : arg == "--markdown" ? Request::View::Markdown
                                                 : Request::View::Json;
        } else if (arg == "--timeout") {
            std::string const range =
                std::string("--timeout takes a number of seconds ") + secondsRange;
            if (i + 1 == args.size()) {
                return refused(range);
            }
            std::string const value(args[++i]);
            char* end = nullptr;
            request.seconds = std::strtod(value.c_str(), &end);
            // strtod also reads "inf" and "nan", and a NaN would slip through both range
            // comparisons because each is false for it; isfinite stops it. The bounds themselves
            // are allowed: 86400 passes, 1e5 does not.
            if (value.empty() || *end != '\0' || !std::isfinite(request.seconds) ||
                request.seconds < leastSeconds || request.seconds > mostSeconds) {
                return refused(std::string(range).append(", not '").append(value).append("'"));
            }
        } else if (arg == "--compare") {
            // The pair has to follow --compare, so a program named earlier is refused. This also
            // catches a second --compare after the first of the pair.
            if (!named.empty()) {
                return refused("one program at a time, or --compare A B for two");
            }
            compare = true;
        } else if (compare && arg == "--run") {
            return refused(compareTakes);
        } else if (compare && arg == "--") {
            // The loop goes on here, unlike at the other uses of --, because the pair is still to
            // be read: in "--compare -- -a.cpp b.cpp" the first name would otherwise be taken for
            // an option.
            optionsEnded = true;
        } else if (arg == "--" && afterFile) {
            // Where -- is the last word the range is empty, and the file runs without arguments.
            request.args.assign(args.begin() + static_cast<long>(i + 1), args.end());
            break;
        } else if (afterFile && arg.rfind("--std=", 0) != 0) {
            // A word, or an option that explain does not take: meant for the file's run.
            return refused("a file's arguments follow --: explain " + request.file + " -- " +
                           std::string(arg));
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
            // Kept as written and not looked up here, since it may be a bare name to be found on
            // the PATH.
            request.built = args[i + 1];
            named.emplace_back(args[i + 1]);
            // Skips both --run and the program: for "--run ./a.out 5" with i at 0, the arguments
            // are just "5". The check above ensures that i + 2 is at most the size, so the range
            // is valid.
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
            // Added before the word is sorted out, because the refusal for a listed program with
            // arguments quotes it.
            named.emplace_back(word);
            request.args.assign(args.begin() + static_cast<long>(i + 2), args.end());
            // Everything after the file is already its arguments here, so "-- x.cpp 1 2" needs no
            // second --, and one written there would be passed on to the program.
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
            // Drops the six characters of "--std=", so "--std=c++20" leaves "c++20". The value is
            // not checked at this point.
            request.standard = std::string(arg.substr(2 + 4));
        } else if (isSourceFile(arg) && request.file.empty() && named.empty()) {
            // Its arguments follow --; explain's own options may come before that.
            request.file = arg;
            // The loop continues after a source file, so explain's own options may still follow
            // it; from the next word on, afterFile is true.
            named.emplace_back(arg);
        } else if (arg.rfind('-', 0) == 0) {
            return refused("'" + std::string(arg) + "' is no option of explain's");
        } else if (named.empty() && (request.program = programNamed(arg)) != nullptr) {
            // The condition above tests named first, so a second word is never looked up and
            // cannot overwrite the program already found.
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
    if (compare) {
        // Counted only now, so that one name and three names get the same answer. Returning from
        // here also keeps a pair away from the --std check below, which would refuse it because
        // request.file stays empty under --compare.
        if (request.compared.size() != 2) {
            return refused(compareTakes);
        }
        return {request, ""};
    }
    if (named.empty()) {
        return refused("name a program of this project, a source file, or --run and a program "
                       "built elsewhere");
    }
    // Compares the value, not whether the option was given, so an explicit --std=c++17 is accepted
    // for a listed program or a built one too. A null program here means one that was built
    // elsewhere, which picks the ending of the message.
    if (request.standard != "c++17" && request.file.empty()) {
        return refused("--std is for a source file: " + named.front() +
                       (request.program != nullptr ? " is built as C++17" : " is built already"));
    }
    return {request, ""};
}
