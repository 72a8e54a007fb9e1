/*
 * Learns which compiler and flags the environment names, describes them as text for cache keys,
 * and questions the compiler by running it. The command from compiler() is what takesOption and
 * searchPathOf hand to ask, which preprocesses an empty source and returns what the compiler said.
 * takesOption also files its answer under a fingerprint of compilerKey and the option, so a
 * changed compiler is asked again.
 */
#include "compiler.h"

#include "build_cache.h"
#include "harness.h"

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <sys/stat.h>

namespace {

std::vector<std::string> wordsOf(char const* variable)
{
    char const* const given = std::getenv(variable);
    std::istringstream words(given != nullptr ? given : "");
    std::vector<std::string> split;
    // Splitting is on whitespace alone, and quotes mean nothing: "c++ -m32" gives two words, but a
    // quoted path with a blank in it is broken apart.
    for (std::string word; words >> word;) {
        split.push_back(word);
    }
    return split;
}

// Runs the compiler on an empty C++ source, to be asked something, within a short limit.
harness::Outcome ask(std::vector<std::string> const& command, std::vector<std::string> const& more,
                     int cancel)
{
    harness::Options options;
    // The command must hold at least one word, since front() is the program to run and the rest
    // its arguments.
    options.args.assign(command.begin() + 1, command.end());
    options.args.insert(options.args.end(), more.begin(), more.end());
    // /dev/null has no suffix to tell its language, so -x c++ must stand before it.
    options.args.insert(options.args.end(), {"-E", "-x", "c++", "/dev/null", "-o", "/dev/null"});
    options.timeLimit = std::chrono::seconds(30);
    options.cancel = cancel;
    return harness::run(command.front(), "", options);
}

} // namespace

std::vector<std::string> compiler()
{
    std::vector<std::string> command = wordsOf("CXX");
    if (command.empty()) {
        command.emplace_back("c++");
    }
    // Only a bare name is looked up. The full path also lets compilerKey find the file, which stat
    // would otherwise seek in the current directory.
    if (command.front().find('/') == std::string::npos) {
        std::string found = harness::onPath(command.front());
        if (found.empty()) {
            throw std::runtime_error("the compiler " + command.front() +
                                     " is not on the PATH (set CXX to another)");
        }
        command.front() = std::move(found);
    }
    return command;
}

std::vector<std::string> flagsFromEnvironment()
{
    return wordsOf("CXXFLAGS");
}

std::string compilerKey(std::vector<std::string> const& command)
{
    std::string key;
    for (auto const& word : command) {
        key += word + "\n";
        struct stat file {};
        // A word that names no file, such as -O2, adds only its own line. stat follows links, so a
        // new target behind an unchanged link changes the key.
        if (stat(word.c_str(), &file) == 0) {
            key += "  " + std::to_string(file.st_size) + " " + std::to_string(file.st_mtim.tv_sec) +
                   "." + std::to_string(file.st_mtim.tv_nsec) + "\n";
        }
    }
    return key;
}

std::string environmentKey()
{
    std::string key;
    for (char const* name : {"CPATH", "CPLUS_INCLUDE_PATH", "C_INCLUDE_PATH", "GCC_EXEC_PREFIX",
                             "COMPILER_PATH", "LIBRARY_PATH", "LD_RUN_PATH", "CCC_OVERRIDE_OPTIONS",
                             "SOURCE_DATE_EPOCH", "LC_ALL", "LC_CTYPE", "LANG"}) {
        char const* const value = std::getenv(name);
        // A variable set to nothing still adds its line, "LANG=", and so differs from an unset
        // one.
        if (value != nullptr) {
            key += std::string(name) + "=" + value + "\n";
        }
    }
    return key;
}

bool takesOption(std::vector<std::string> const& command, std::string const& option,
                 std::string const& cache, int cancel)
{
    // Without a cache folder the name stays empty, which turns off both the lookup and the writing
    // below.
    std::string const kept =
        cache.empty() ? "" : cache + "/takes-" + fingerprint(compilerKey(command) + option);
    std::string const known = kept.empty() ? "" : contentOf(kept);
    // Any other content, such as a half-written answer, counts as unknown and the compiler is
    // asked.
    if (known == "yes\n" || known == "no\n") {
        return known == "yes\n";
    }
    harness::Outcome const outcome = ask(command, {option}, cancel);
    // Clang says of an option that it only ignores that it is not supported, by its name.
    bool const takes =
        !outcome.timedOut && outcome.exitCode == 0 && outcome.err.find(option) == std::string::npos;
    // A timeout gives false for this call but is not kept, as it tells nothing lasting about the
    // option.
    if (!kept.empty() && !outcome.timedOut) {
        writeFile(kept, takes ? "yes\n" : "no\n");
    }
    return takes;
}

SearchPath searchPathOf(std::vector<std::string> const& command, int cancel)
{
    harness::Outcome const outcome = ask(command, {"-v"}, cancel);
    if (outcome.timedOut || outcome.exitCode != 0) {
        return {};
    }
    return searchPathIn(outcome.err);
}
