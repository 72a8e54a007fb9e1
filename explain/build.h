// A program of a learner's own, one source file, built as the probed builds are: with the
// allocation probe and debug information, in a folder of its own that goes with it.
#pragma once

#include <string>
#include <vector>

// What to build: the source file, the C++ standard ("c++17"), and the folder of the probe's
// source, which also holds the programs' end-of-run helper, finish_run.h, for copies of them.
struct Recipe {
    std::string source;
    std::string standard;
    std::string probeFolder;
    int cancel = -1; // a descriptor that, once readable, stops the build: Ctrl-C
    // A build to be stepped through by a debugger: without the probe, and unoptimised, so that
    // every variable lives where its source says.
    bool forSteps = false;
};

class Built {
  public:
    // Compiles the source with the compiler that CXX names (else c++), with the probe, with
    // -Wall -Wextra, then the options in CXXFLAGS, then those that the watching needs, which no
    // option of CXXFLAGS undoes. The compiler's messages go to standard error as they are (its
    // colours only to a terminal); throws CompileFailed when it fails.
    // The build is kept in the user's cache folder (XDG_CACHE_HOME, else ~/.cache), by what it
    // was built from: the compiler, the variables that it reads, the standard, CXXFLAGS, the
    // folder it is run from, the probe, every file that the compile read outside /usr, and what
    // each header that those files name would be found as (build_inputs.h); an unchanged file
    // is not compiled again, and the messages kept
    // with it are said again. A build for steps keeps its messages to itself, but for a compile
    // that fails: the probed build of the same file says them. Where the cache cannot be
    // written, it is built in a temporary folder that goes with it. The probe's object is the
    // one prebuilt with explain where it is what this compiler would make (probe_object.h),
    // else one compiled for the compiler and kept in the cache.
    explicit Built(Recipe const& recipe);
    Built(Built const&) = delete;
    Built& operator=(Built const&) = delete;
    ~Built();

    std::string const& path() const
    {
        return program_;
    }

  private:
    // Runs the build kept in the cache's `entry` through a link of its own, in a folder beside
    // it: another explain that replaces the entry or prunes it meanwhile leaves this run its
    // file, and the lines are read from the very file that ran.
    void runKept(std::string const& entry, std::string const& name, std::string const& cache);

    std::string folder_;
    std::string program_;
};

// The name of the program built from the file `source`: its name without its extension, but
// for a name such as "..cpp", whose stem would be a folder's.
std::string programNameOf(std::string const& source);

// A compile that failed, after the compiler has said why.
struct CompileFailed {};

// Whether a source file (.cpp or .h) in one of `folders` is newer than the file `built`.
bool newerSource(std::vector<std::string> const& folders, std::string const& built);

// Builds `target` in the build tree `tree` with `cmake`; its messages go to standard error as
// they are. Throws CompileFailed when the build fails.
// A readable `cancel` stops it, as it stops a learner's build.
void rebuild(std::string const& cmake, std::string const& tree, std::string const& target,
             int cancel);
