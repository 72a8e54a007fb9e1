/*
 * Has CMake rebuild one stale probed build in place, or throws a Failure where CMake cannot be run
 * or the compile fails.
 */
#include "rebuild.h"

#include "build.h"
#include "machine.h"

#include <filesystem>

#include <unistd.h>

void refreshProbedBuild(Program const& program, std::string const& probed, int cancel)
{
    std::string const self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The added slash keeps a sibling folder whose name merely begins with BUILD_TREE from
    // matching. Source times are compared last, only for a native explain in that tree.
    if (self.rfind(std::string(BUILD_TREE) + "/", 0) != 0 || harness::emulated() ||
        !newerSource({program.folder, COMMON_DIR, PROBE_DIR}, probed)) {
        return;
    }
    std::string const target = std::string(program.name) + "_probed";
    if (access(CMAKE_PROGRAM, X_OK) != 0) {
        throw Failure(std::string(program.name) +
                      "'s source is newer than its probed build: build it with: cmake --build " +
                      BUILD_TREE + " --target " + target);
    }
    try {
        rebuild(CMAKE_PROGRAM, BUILD_TREE, target, cancel);
    } catch (CompileFailed const&) {
        throw Failure(std::string(program.name) +
                      " did not build, and its probed build is of an older source");
    }
}
