#include "build.h"

#include "build_cache.h"
#include "build_inputs.h"
#include "compiler.h"
#include "compiler_messages.h"
#include "endl_symbol.h"
#include "harness.h"
#include "machine.h"
#include "probe_object.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The memory that each process of a build may take: far more than a learner's file needs, and
// less than a runaway template or constexpr loop takes from the machine.
constexpr unsigned long compileMemory = 4UL << 30;

// Runs one step of the build and returns the compiler's messages; where the step fails, they go to
// standard error first, as the compiler wrote them. A readable `cancel` stops it at once, as Ctrl-C
// does, and so do its time limit and its memory limit, each said as such. The compiler's own
// temporary files go into `temporary`, where given, so that they go with the build's folder when
// the compiler is killed before it removes them.
std::string compile(std::vector<std::string> command, int cancel, std::string const& temporary = {})
{
    harness::Options options;
    options.args.assign(command.begin() + 1, command.end());
    if (!temporary.empty()) {
        options.env = {"TMPDIR=" + temporary};
    }
    options.timeLimit = std::chrono::minutes(2);
    options.limits = {{RLIMIT_AS, compileMemory}};
    options.cancel = cancel;
    harness::Outcome const outcome = harness::run(command.front(), "", options);
    std::string messages = outcome.out + outcome.err;
    if (outcome.timedOut || outcome.exitCode != 0) {
        std::cerr << forStandardError(messages);
    }
    if (outcome.timedOut) {
        throw std::runtime_error(command.front() + " did not end within 2 minutes");
    }
    // GCC says "virtual memory exhausted" or "out of memory allocating"; Clang, "out of memory".
    std::string_view const said = outcome.err;
    bool const outOfMemory = said.find("memory exhausted") != std::string_view::npos ||
                             said.find("out of memory") != std::string_view::npos;
    if (outcome.exitCode != 0 && outOfMemory) {
        throw std::runtime_error(command.front() + " took more than the " +
                                 std::to_string(compileMemory >> 30) +
                                 " GiB of memory that a build may take");
    }
    // A disk without room, or over its quota, is no fault of the file's: the tools say so in the
    // C library's words.
    bool const noRoom = said.find(std::strerror(ENOSPC)) != std::string_view::npos ||
                        said.find(std::strerror(EDQUOT)) != std::string_view::npos;
    if (outcome.exitCode != 0 && noRoom) {
        throw std::runtime_error(command.front() + " found no room on the disk to build in");
    }
    // 126 with no word is the harness's own: the compiler was never started.
    if (outcome.exitCode == 126 && outcome.out.empty() && outcome.err.empty()) {
        throw std::runtime_error(command.front() + " could not be started");
    }
    if (outcome.exitCode != 0) {
        throw CompileFailed();
    }
    return messages;
}

// The compiler's own options: unoptimised for steps, else those of a probed build, as the four
// programs' are built.
std::vector<std::string> ownOptions(Recipe const& recipe)
{
    return recipe.forSteps ? std::vector<std::string>{"-g", "-O0"}
                           : harness::listOf(PROBED_COMPILE_OPTIONS);
}

// The options that explain's watching needs, given after CXXFLAGS so that none of its options
// undoes them: debug information for the lines of the marks, and for steps no optimisation, so
// that every variable lives where its source says. An optimising compiler may drop a new with its
// delete: Clang, unless it takes no function as a built-in; GCC from -O1 on, unless told to keep
// every allocation, which only GCC's own option does. Without these a build would show fewer
// allocations than its source makes. Every function keeps its frame pointer, as the probe's
// object does, whose stacks are then read from the chain of frames.
std::vector<std::string> watchingOptions(Recipe const& recipe,
                                         std::vector<std::string> const& command,
                                         std::string const& cache)
{
    if (recipe.forSteps) {
        // Clang leaves out the types that it takes the C++ library's own debug information to
        // have, as std::string's, which gdb then cannot show: steps need them in the program.
        std::vector<std::string> options = ownOptions(recipe);
        std::string const wholeTypes = "-fstandalone-debug";
        if (takesOption(command, wholeTypes, cache, recipe.cancel)) {
            options.push_back(wholeTypes);
        }
        return options;
    }
    std::vector<std::string> watching;
    for (std::string const& option : ownOptions(recipe)) {
        if (option.rfind("-g", 0) == 0) {
            watching.push_back(option);
        }
    }
    watching.emplace_back("-fno-builtin");
    watching.emplace_back("-fno-omit-frame-pointer");
    std::string const keepAllocations = "-fno-allocation-dce";
    if (takesOption(command, keepAllocations, cache, recipe.cancel)) {
        watching.push_back(keepAllocations);
    }
    return watching;
}

} // namespace

std::string programNameOf(std::string const& source)
{
    // A stem of "." or "..", as "..cpp" has, would name a folder: the whole name is taken instead.
    std::filesystem::path const file = std::filesystem::path(source).filename();
    std::string const stem = file.stem().string();
    return stem == "." || stem == ".." ? file.string() : stem;
}

Built::Built(Recipe const& recipe)
{
    // A name that begins with '-' reaches the compiler as a file, never as an option.
    std::string const source =
        recipe.source.rfind('-', 0) == 0 ? "./" + recipe.source : recipe.source;
    std::vector<std::string> const command = compiler();
    // The program goes into a folder of its own, so that no name of a program's can be one of
    // explain's own files beside it.
    std::string const name = "program/" + programNameOf(recipe.source);
    std::vector<std::string> const probeSources = probeSourcesIn(recipe.probeFolder);
    // The variables that the compiler reads change the probe's object as they change the file's.
    std::string const environment = environmentKey();
    std::string probeKey = "probe\n" + compilerKey(command) + environment;
    for (std::string const& file : probeSources) {
        probeKey += fingerprint(contentOf(file)) + " ";
    }
    for (char const* header : probeHeaders) {
        probeKey += fingerprint(contentOf(recipe.probeFolder + "/" + header)) + " ";
    }
    std::string const cache = cacheFolder();
    // The compiler's own options, then the warnings that a course sets, CXXFLAGS, and what the
    // watching needs.
    std::vector<std::string> const own = ownOptions(recipe);
    std::vector<std::string> const warnings = {"-Wall", "-Wextra"};
    std::vector<std::string> const given = flagsFromEnvironment();
    std::vector<std::string> const watching = watchingOptions(recipe, command, cache);
    std::string flagsKey;
    for (auto const* list : {&own, &warnings, &given, &watching}) {
        for (std::string const& flag : *list) {
            flagsKey += flag + "\n";
        }
        flagsKey += "\n";
    }
    // The file by the name it is given, and the folder it is built from, which a relative
    // name of a header's folder and the file's own name in the program (__FILE__) depend on.
    std::error_code here;
    std::string const key =
        (recipe.forSteps ? "steps\n" : "program\n") + probeKey + "\n--std=" + recipe.standard +
        "\n" + flagsKey + std::filesystem::current_path(here).string() + "\n" + source + "\n" +
        std::filesystem::absolute(source).lexically_normal().string() + "\n" + contentOf(source);

    // An unchanged file built before with the same compiler, standard and probe runs at once.
    std::string const entry = cache.empty() ? "" : cache + "/" + fingerprint(key);
    if (!entry.empty() && contentOf(entry + "/key") == key &&
        unchanged(contentOf(entry + "/inputs")) &&
        access((entry + "/" + name).c_str(), X_OK) == 0) {
        std::error_code ignored;
        std::filesystem::last_write_time(entry, std::filesystem::file_time_type::clock::now(),
                                         ignored);
        // Its warnings are said again on every run, as the compile said them; a build for steps
        // leaves them to the probed build of the same file.
        if (!recipe.forSteps) {
            std::cerr << forStandardError(contentOf(entry + "/diagnostics"));
        }
        runKept(entry, name, cache);
        return;
    }

    // The probe's object prebuilt with explain, where it is the one that this compiler makes;
    // else one compiled once for each compiler in the cache, or for this build alone.
    std::string const prebuilt =
        recipe.forSteps ? std::string()
                        : prebuiltProbe(command, recipe.probeFolder, probeSources, recipe.cancel);

    // A build of its own, made in a folder that becomes the cache's entry once it is whole;
    // where the cache cannot be written, in a temporary folder that goes with it.
    std::string folder;
    try {
        folder = cache.empty() ? temporaryFolder(temporaryRoot()) : temporaryFolder(cache);
    } catch (std::runtime_error const&) {
        folder = temporaryFolder(temporaryRoot());
    }
    bool const cached = !cache.empty() && folder.rfind(cache + "/", 0) == 0;
    std::error_code madeError;
    std::filesystem::create_directory(folder + "/program", madeError);
    std::string const probeObject = !prebuilt.empty() ? prebuilt
                                    : cached ? cache + "/probe-" + fingerprint(probeKey) + ".o"
                                             : folder + "/probe.o";
    std::vector<std::string> const probe = probeCompile(command, folder + "/probe.o", probeSources);
    std::vector<std::string> program = command;
    program.insert(program.end(), {"-std=" + recipe.standard, "-I" + recipe.probeFolder});
    program.insert(program.end(), own.begin(), own.end());
    program.insert(program.end(), warnings.begin(), warnings.end());
    if (coloured()) {
        program.emplace_back("-fdiagnostics-color=always");
    }
    program.insert(program.end(), given.begin(), given.end());
    program.insert(program.end(), watching.begin(), watching.end());
    // Where the compile looks for headers, asked of the compiler with the same options.
    std::vector<std::string> const asked = program;
    program.insert(program.end(), {"-MD", "-MF", folder + "/deps", "-MT", dependencyTarget});
    program.insert(program.end(), {source});
    if (!recipe.forSteps) {
        program.insert(program.end(), {probeObject});
    }
    program.insert(program.end(), {"-o", folder + "/" + name});
    if (!recipe.forSteps) {
        program.insert(program.end(), {std::string("-Wl,--wrap=") + ALLOC_PROBE_ENDL_SYMBOL});
    }
    std::string diagnostics; // the compiler's messages, kept with the build
    std::string inputs;      // and what it was made from, besides its key
    try {
        if (!recipe.forSteps && prebuilt.empty() &&
            (!cached || access(probeObject.c_str(), R_OK) != 0)) {
            std::cerr << forStandardError(compile(probe, recipe.cancel, folder));
            if (cached) {
                keep(folder + "/probe.o", probeObject);
            }
        }
        diagnostics = compile(program, recipe.cancel, folder);
        if (cached) {
            inputs = inputsOf(dependencies(folder + "/deps"), searchPathOf(asked, recipe.cancel));
        }
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        throw;
    }
    if (!recipe.forSteps) {
        std::cerr << forStandardError(diagnostics);
    }
    if (cached && writeFile(folder + "/key", key) && writeFile(folder + "/inputs", inputs) &&
        writeFile(folder + "/diagnostics", diagnostics)) {
        // Another explain may have kept the same build there first, which serves as well; one
        // that is out of date gives way.
        std::error_code error;
        if (contentOf(entry + "/key") == key && unchanged(contentOf(entry + "/inputs")) &&
            access((entry + "/" + name).c_str(), X_OK) == 0) {
            std::filesystem::remove_all(folder, error);
        } else {
            std::filesystem::remove_all(entry, error);
            keep(folder, entry);
        }
        if (contentOf(entry + "/key") != key || access((entry + "/" + name).c_str(), X_OK) != 0) {
            throw std::runtime_error("the build of " + source + " could not be kept in " + cache);
        }
        runKept(entry, name, cache);
        prune(cache);
        return;
    }
    folder_ = folder;
    program_ = folder_ + "/" + name;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): each named as it is declared
void Built::runKept(std::string const& entry, std::string const& name, std::string const& cache)
{
    program_ = entry + "/" + name;
    std::string folder;
    try {
        folder = temporaryFolder(cache);
    } catch (std::runtime_error const&) {
        return; // a cache that can be read but not written: its entry serves as it is
    }
    std::error_code error;
    std::filesystem::create_directory(folder + "/program", error);
    if (!error) {
        std::filesystem::create_hard_link(program_, folder + "/" + name, error);
    }
    if (error) {
        std::filesystem::remove_all(folder, error);
        return;
    }
    folder_ = folder;
    program_ = folder + "/" + name;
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

void rebuild(std::string const& cmake, std::string const& tree, std::string const& target,
             int cancel)
{
    std::cerr << forStandardError(compile({cmake, "--build", tree, "--target", target}, cancel));
}

Built::~Built()
{
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}
