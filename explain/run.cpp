#include "run.h"

#include "artefacts.h"
#include "fd.h"
#include "machine.h"
#include "rebuild.h"
#include "visible.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace {

// A program built elsewhere, with the probe loaded into it, as a shared library beside the
// probed builds.
Target loaded(Request const& request)
{
    std::string path = request.built;
    if (path.find('/') == std::string::npos) {
        path = harness::onPath(path);
        if (path.empty()) {
            throw Failure("no program " + request.built + " on the PATH");
        }
    }
    if (access(path.c_str(), X_OK) != 0) {
        harness::failWithErrno("cannot run " + path);
    }
    if (harness::emulated()) {
        throw Failure("the probe is loaded into programs of the machine that explain runs on, "
                      "which this build of explain is not");
    }
    switch (harness::executableKind(path)) {
    case harness::Executable::Dynamic:
        break;
    case harness::Executable::Static:
        throw Failure(path + " is statically linked, so the probe cannot be loaded into it: "
                             "explain its source with explain FILE.cpp, or link it with the probe");
    case harness::Executable::Script:
        throw Failure(path + " is a script, not a compiled program: explain shows a program "
                             "built from C or C++, as explain FILE.cpp builds one");
    case harness::Executable::Not64Bit:
        throw Failure(path + " is a 32-bit program, which the probe, built for 64 bits, cannot "
                             "be loaded into");
    case harness::Executable::Other:
        throw Failure(path + " is no program that this machine runs");
    }
    std::string const probe = loadedProbe();
    if (access(probe.c_str(), R_OK) != 0) {
        throw Failure("no probe to load into " + path + " at " + probe +
                      " (a build with the sanitizers has none)");
    }
    // The user's own preloads stay, after the probe.
    char const* const preloads = std::getenv("LD_PRELOAD");
    std::string const preload =
        "LD_PRELOAD=" + probe +
        (preloads == nullptr || *preloads == '\0' ? "" : ":" + std::string(preloads));
    // Named as the reader sees it: a control byte in a name never reaches a terminal raw.
    std::string const name = harness::escaped(std::filesystem::path(path).filename().string());
    // Stepped as it is, without the probe: its main's source, from its debug information, is
    // the debugger's to find.
    return {name, path, name + " gets what is typed here", true, request.args, {preload}, {}, path};
}

} // namespace

Target targetOf(Request const& request, std::optional<Built>& built,
                std::optional<Built>& stepsBuilt, int cancel)
{
    // A run keeps files of its own in TMPDIR along the way (a copy of its input, strace's log,
    // its steps): a TMPDIR that takes no file is said before anything is built or run.
    static_cast<void>(harness::TempFile());
    Target target;
    // One of the four runs from its probed build; a file of one's own is built for the run.
    if (request.program != nullptr) {
        Program const& program = *request.program;
        std::string const probed = probedBuild(program.name);
        if (access(probed.c_str(), X_OK) != 0) {
            throw Failure("no probed build of " + std::string(program.name) + " at " + probed +
                          " (build it with: cmake --workflow --preset explain)");
        }
        refreshProbedBuild(program, probed, cancel);
        target = {program.name,
                  probed,
                  program.reads == nullptr ? ""
                                           : std::string(program.name) + " reads " + program.reads,
                  program.reads != nullptr,
                  {},
                  {},
                  std::string(program.folder) + "/" + program.name + ".cpp",
                  steppedBuild(program.name)};
    } else if (!request.built.empty()) {
        target = loaded(request);
    } else {
        if (access(request.file.c_str(), R_OK) != 0) {
            harness::failWithErrno("cannot read " + request.file);
        }
        // A folder, a FIFO or a device that bears a source file's name is named for what it is.
        std::error_code error;
        auto const type = std::filesystem::status(request.file, error).type();
        if (type == std::filesystem::file_type::directory) {
            throw Failure(request.file + " is a folder, not a source file");
        }
        if (type != std::filesystem::file_type::regular) {
            throw Failure(request.file + " is not a regular file, and so no source file");
        }
        if (harness::emulated()) {
            throw Failure("a file of one's own is built for the machine that explain runs on, "
                          "which this build of explain is not");
        }
        try {
            built.emplace(Recipe{request.file, request.standard, probeSource(), cancel});
            if (request.steps) {
                stepsBuilt.emplace(
                    Recipe{request.file, request.standard, probeSource(), cancel, true});
            }
        } catch (CompileFailed const&) {
            throw Failure(request.file + " did not compile");
        }
        std::string const name = harness::escaped(programNameOf(request.file));
        target = {name,
                  built->path(),
                  name + " gets what is typed here",
                  true,
                  request.args,
                  {},
                  request.file,
                  stepsBuilt ? stepsBuilt->path() : std::string()};
    }
    return target;
}
