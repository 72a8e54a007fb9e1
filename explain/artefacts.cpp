/*
 * Turns relative paths fixed at compile time into absolute ones, starting from the folder of the
 * running executable, so the working directory has no effect. Nothing checks that the result
 * exists.
 */
#include "artefacts.h"

#include <filesystem>

namespace {

// `relative` to the folder of explain's binary.
std::string besideExplain(std::filesystem::path const& relative)
{
    std::filesystem::path const self = std::filesystem::read_symlink("/proc/self/exe");
    // Folds ".." by text alone: /opt/bin with ../lib gives /opt/lib.
    return (self.parent_path() / relative).lexically_normal().string();
}

} // namespace

std::string probedBuild(std::string const& name)
{
    return besideExplain(std::filesystem::path(PROBED_FROM_BIN) / (name + "_probed"));
}

std::string steppedBuild(std::string const& name)
{
    return besideExplain(std::filesystem::path(PROBED_FROM_BIN) / (name + "_steps"));
}

std::string loadedProbe()
{
    return besideExplain(std::filesystem::path(PROBED_FROM_BIN) / "liballoc_probe.so");
}

std::string probeSource()
{
    return besideExplain(PROBE_SOURCE_FROM_BIN);
}
