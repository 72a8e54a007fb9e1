#include "build.h"

#include "harness.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>
#include <vector>

namespace {

// The compiler and its own options, from CXX as a shell would split it on blanks, else c++.
std::vector<std::string> compiler()
{
    char const* const named = std::getenv("CXX");
    std::istringstream words(named != nullptr && *named != '\0' ? named : "c++");
    std::vector<std::string> command;
    for (std::string word; words >> word;) {
        command.push_back(word);
    }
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

// Runs one step of the build; its messages go to standard error as the compiler wrote them.
void compile(std::vector<std::string> command)
{
    harness::Options options;
    options.args.assign(command.begin() + 1, command.end());
    options.timeLimit = std::chrono::minutes(2);
    harness::Outcome const outcome = harness::run(command.front(), "", options);
    std::cerr << outcome.out << outcome.err;
    if (outcome.exitCode != 0) {
        throw CompileFailed();
    }
}

} // namespace

Built::Built(Recipe const& recipe)
{
    std::string const& source = recipe.source;
    std::vector<std::string> const command = compiler();
    char const* const temporary = std::getenv("TMPDIR");
    std::string folder =
        std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") +
        "/explain-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        harness::failWithErrno("cannot make a folder in " + folder.substr(0, folder.rfind('/')));
    }
    folder_ = folder;
    program_ = folder_ + "/" + std::filesystem::path(source).stem().string();
    std::vector<std::string> probe = command;
    probe.insert(probe.end(),
                 {"-std=c++17", "-O2", "-g0", "-c", recipe.probeFolder + "/alloc_probe.cpp", "-o",
                  folder_ + "/probe.o"});
    std::vector<std::string> program = command;
    program.insert(program.end(),
                   {"-std=" + recipe.standard, "-I" + recipe.probeFolder, "-g", "-gdwarf-4", "-Og",
                    source, folder_ + "/probe.o", "-o", program_,
                    "-Wl,--wrap=_ZSt4endlIcSt11char_traitsIcEERSt13basic_ostreamIT_T0_ES6_"});
    try {
        compile(probe);
        compile(program);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        throw;
    }
}

bool newerSource(std::vector<std::string> const& folders, std::string const& built)
{
    std::error_code error;
    auto const builtAt = std::filesystem::last_write_time(built, error);
    for (auto const& folder : folders) {
        for (auto const& entry : std::filesystem::directory_iterator(folder, error)) {
            std::string const extension = entry.path().extension().string();
            if ((extension == ".cpp" || extension == ".h") &&
                entry.last_write_time(error) > builtAt) {
                return true;
            }
        }
    }
    return false;
}

void rebuild(std::string const& cmake, std::string const& tree, std::string const& target)
{
    compile({cmake, "--build", tree, "--target", target});
}

Built::~Built()
{
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}
