#include "probe_object.h"

#include "build_cache.h"
#include "harness.h"
#include "machine.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <sys/stat.h>

namespace {

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Whether an option changes only what the compiler warns of, never what it makes: -Werror,
// which can make a compile fail, and -Wl, -Wa and -Wp, which pass options on, are not.
bool onlyWarns(std::string_view word)
{
    if (word == "-w" || word == "-pedantic" || word == "-pedantic-errors" ||
        startsWith(word, "-fdiagnostics-") || startsWith(word, "-fno-diagnostics-") ||
        startsWith(word, "-fmax-errors=")) {
        return true;
    }
    return startsWith(word, "-W") && !startsWith(word, "-Werror") && !startsWith(word, "-Wl,") &&
           !startsWith(word, "-Wa,") && !startsWith(word, "-Wp,");
}

struct Stamp {
    struct stat file {};
    bool found = false;
};

Stamp stampOf(std::string const& path)
{
    Stamp stamp;
    stamp.found = stat(path.c_str(), &stamp.file) == 0;
    return stamp;
}

bool olderThan(struct stat const& a, struct stat const& b)
{
    return a.st_mtim.tv_sec != b.st_mtim.tv_sec ? a.st_mtim.tv_sec < b.st_mtim.tv_sec
                                                : a.st_mtim.tv_nsec < b.st_mtim.tv_nsec;
}

// What the object would be built from, as the build writes it in the object's key, up to the
// compiler's macros; empty where a file cannot be read.
std::string keyOf(std::vector<std::string> const& command, std::string const& folder,
                  std::vector<std::string> const& sources)
{
    std::error_code error;
    std::string const real = std::filesystem::canonical(command.front(), error).string();
    Stamp const compiler = stampOf(real);
    if (error || !compiler.found) {
        return {};
    }
    std::string key = "compiler " + real + "\n" + std::to_string(compiler.file.st_size) + " " +
                      std::to_string(compiler.file.st_mtim.tv_sec) + "\n";
    std::vector<std::string> words(command.begin() + 1, command.end());
    // Whether the build passes CXXFLAGS to the probe or not, an option there that matters is
    // one that the prebuilt object was not built with.
    char const* const flags = std::getenv("CXXFLAGS");
    std::istringstream flagWords(flags != nullptr ? flags : "");
    for (std::string word; flagWords >> word;) {
        words.push_back(word);
    }
    for (auto const& word : words) {
        if (!onlyWarns(word)) {
            key += "word " + word + "\n";
        }
    }
    std::vector<std::string> files = sources;
    for (char const* header : probeHeaders) {
        files.push_back(folder + "/" + header);
    }
    for (auto const& file : files) {
        Stamp const stamp = stampOf(file);
        if (!stamp.found) {
            return {};
        }
        key += "file " + std::filesystem::path(file).filename().string() + " " +
               std::to_string(stamp.file.st_size) + "\n";
    }
    return key + "macros\n";
}

} // namespace

std::vector<std::string> probeSourcesIn(std::string const& folder)
{
    std::vector<std::string> sources;
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".cpp") {
            sources.push_back(entry.path().string());
        }
    }
    if (sources.empty()) {
        throw std::runtime_error("the probe's source is missing from " + folder);
    }
    std::sort(sources.begin(), sources.end());
    return sources;
}

std::vector<std::string> probeCompile(std::vector<std::string> const& command,
                                      std::string const& object,
                                      std::vector<std::string> const& sources)
{
    std::vector<std::string> probe = command;
    std::vector<std::string> const options = harness::listOf(PROBE_OBJECT_OPTIONS);
    probe.insert(probe.end(), options.begin(), options.end());
    probe.insert(probe.end(), {"-r", "-nostdlib"});
    probe.insert(probe.end(), sources.begin(), sources.end());
    probe.insert(probe.end(), {"-o", object});
    return probe;
}

std::string prebuiltProbe(std::vector<std::string> const& command, std::string const& folder,
                          std::vector<std::string> const& sources, int cancel)
{
    // Variables by which the compiler takes its headers or its own parts from elsewhere.
    for (char const* name : {"CPATH", "CPLUS_INCLUDE_PATH", "GCC_EXEC_PREFIX", "COMPILER_PATH"}) {
        char const* const value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return {};
        }
    }
    std::filesystem::path const self = std::filesystem::read_symlink("/proc/self/exe");
    std::string object =
        (self.parent_path() / PROBED_FROM_BIN / "alloc_probe.o").lexically_normal().string();
    std::string const kept = contentOf(object + ".key");
    std::string const key = keyOf(command, folder, sources);
    if (key.empty() || !startsWith(kept, key)) {
        return {};
    }
    // An object older than a file of the probe's was built from another of its versions.
    Stamp const built = stampOf(object);
    if (!built.found) {
        return {};
    }
    for (auto const& file : sources) {
        if (olderThan(built.file, stampOf(file).file)) {
            return {};
        }
    }
    for (char const* header : probeHeaders) {
        if (olderThan(built.file, stampOf(folder + "/" + header).file)) {
            return {};
        }
    }
    harness::Options options;
    options.args.assign(command.begin() + 1, command.end());
    std::vector<std::string> const compile = harness::listOf(PROBE_OBJECT_OPTIONS);
    options.args.insert(options.args.end(), compile.begin(), compile.end());
    options.args.insert(options.args.end(),
                        {"-dM", "-E", "-x", "c++", "-include", "new", "/dev/null"});
    options.timeLimit = std::chrono::seconds(30);
    options.cancel = cancel;
    harness::Outcome const macros = harness::run(command.front(), "", options);
    if (macros.exitCode != 0 || kept.compare(key.size(), std::string::npos, macros.out) != 0) {
        return {};
    }
    return object;
}
