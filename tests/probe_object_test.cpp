// The probe's object that a learner's file is linked with: the one that the build prebuilt with
// explain, for the build's own compiler, and never one that is not what explain would compile
// itself (another compiler, options that change it, a stale or foreign object), for which
// explain compiles its own once per cache, as it always has.
#include "support.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

using harness::Options;
using support::Folder;

namespace fs = std::filesystem;

// The compiler that the build compiled the prebuilt object with, as CXX names it for explain.
std::string const buildCompiler =
    std::string(BUILD_CXX_COMPILER) + (PROGRAMS_USE_LIBCXX ? " -stdlib=libc++" : "");

// One allocation, kept through a volatile pointer, which no compiler's optimiser takes away.
std::string const allocating = "#include <iostream>\n"
                               "int* volatile kept;\n"
                               "int main() { kept = new int(7); std::cout << *kept << std::endl; "
                               "delete kept; }\n";

// What one build and run of a learner's file showed.
struct Seen {
    bool probeCompiled = false; // a compiler run was given the probe's source
    bool fileCompiled = false;  // and one was given the learner's file
    bool traced = false;        // whether the runs above were seen, by strace
    std::size_t probesCached = 0;
};

std::string contentOf(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs `explain` on `source` with the compiler `cxx`, its builds cached in `cache`: under strace,
// which logs every program that it starts with its arguments, where strace is installed.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): each named as it is declared
Seen explainOnce(std::string const& explain, std::string const& source, std::string const& cxx,
                 std::string const& cache)
{
    Options options;
    options.env = {"CXX=" + cxx, "CXXFLAGS=", "XDG_CACHE_HOME=" + cache};
    options.timeLimit = std::chrono::minutes(2);
    std::string const strace = harness::onPath("strace");
    std::string const log = cache + ".execs";
    Seen seen;
    seen.traced = !strace.empty();
    std::string program = explain;
    if (seen.traced) {
        options.args = {"-f", "-qq", "-e", "trace=execve", "-s", "4096", "-o", log, explain};
        options.env.emplace_back("ASAN_OPTIONS=detect_leaks=0"); // LeakSanitizer cannot run traced
        program = strace;
    }
    options.args.push_back(source);
    auto const outcome = harness::run(program, "", options);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    // The probe is linked in, whichever object it came from: the allocation is seen.
    EXPECT_THAT(outcome.out, HasSubstr("  | 7$"));
    EXPECT_THAT(outcome.out, HasSubstr(", 1 allocation, "));
    std::istringstream lines(contentOf(log));
    for (std::string line; std::getline(lines, line);) {
        if (line.find("execve(") != std::string::npos) {
            seen.probeCompiled |= line.find("/alloc_probe.cpp\"") != std::string::npos;
            seen.fileCompiled |= line.find(source + "\"") != std::string::npos;
        }
    }
    std::error_code error;
    for (auto const& entry : fs::directory_iterator(cache + "/mechanisms-explain", error)) {
        std::string const name = entry.path().filename().string();
        seen.probesCached += name.rfind("probe-", 0) == 0 ? 1U : 0U;
    }
    return seen;
}

// Whether explain linked the prebuilt object, or compiled the probe for itself.
void expectProbe(Seen const& seen, bool compiled)
{
    EXPECT_EQ(seen.probesCached, compiled ? 1U : 0U);
    if (seen.traced) {
        EXPECT_TRUE(seen.fileCompiled);
        EXPECT_EQ(seen.probeCompiled, compiled);
    }
}

// The build's compiler, given as CXX, links the prebuilt object, also with options that only
// change what it warns of; another compiler, or an option that changes the probe, compiles its
// own, and keeps it in the cache.
TEST(ProbeObject, IsPrebuiltForTheBuildsCompilerAlone)
{
    SKIP_UNDER_EMULATOR();
    Folder const folder("probe-object");
    std::string const source = folder.write("allocating.cpp", allocating);
    std::string const other = BUILD_CXX_IS_CLANG ? "g++" : "clang++";
    struct Case {
        char const* what;
        std::string cxx;
        bool compiled;
    };
    std::vector<Case> cases = {
        {"the build's compiler", buildCompiler, false},
        {"with a warning asked for", buildCompiler + " -Wall", false},
        {"with an option that changes the probe", buildCompiler + " -funsigned-char", true},
        {"another compiler", other, true},
    };
    if (PROGRAMS_USE_LIBCXX) {
        cases.push_back({"another standard library", BUILD_CXX_COMPILER, true});
    }
    int cache = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.cxx == other && harness::onPath(other).empty()) {
            continue; // no other compiler installed here
        }
        expectProbe(explainOnce(EXPLAIN_PATH, source, c.cxx, folder / std::to_string(++cache)),
                    c.compiled);
    }
}

// In a tree laid out as an install is, explain finds the prebuilt object beside its probed
// builds; one that is stale, or whose key says it was built otherwise, or that is missing, is
// never linked: explain compiles its own.
TEST(ProbeObject, IsNeverLinkedWhenItIsNotTheOneExplainWouldBuild)
{
    SKIP_UNDER_EMULATOR();
    Folder const folder("probe-object-install");
    std::string const source = folder.write("allocating.cpp", allocating);
    fs::path const built = fs::path(EXPLAIN_PATH).parent_path();
    // What a case changes in the tree: the object (and its key beside it) and the probe's files.
    struct Tree {
        fs::path object;
        fs::path sources;
    };
    struct Case {
        char const* what;
        void (*change)(Tree const& tree);
        bool compiled;
    };
    std::vector<Case> const cases = {
        {"as built", [](Tree const&) {}, false},
        {"a file of the probe's newer than the object",
         [](Tree const& tree) {
             fs::last_write_time(tree.sources / "calls.cpp",
                                 fs::last_write_time(tree.object) + std::chrono::hours(1));
         },
         true},
        {"a file of the probe's of another size",
         [](Tree const& tree) {
             std::ofstream(tree.sources / "endl.cpp", std::ios::app) << "\n";
             fs::last_write_time(tree.sources / "endl.cpp",
                                 fs::last_write_time(tree.object) - std::chrono::hours(1));
         },
         true},
        {"a key that names another compiler",
         [](Tree const& tree) {
             std::string key = contentOf(tree.object.string() + ".key");
             key.replace(0, key.find('\n'), "compiler /usr/bin/true");
             std::ofstream(tree.object.string() + ".key") << key;
         },
         true},
        {"a key of other macros",
         [](Tree const& tree) {
             std::ofstream(tree.object.string() + ".key", std::ios::app) << "#define OTHER 1\n";
         },
         true},
        {"no object beside its key", [](Tree const& tree) { fs::remove(tree.object); }, true},
    };
    int tree = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path const root = folder / ("tree" + std::to_string(++tree));
        fs::path const bin = root / "bin";
        fs::path const probed = (bin / PROBED_FROM_BIN).lexically_normal();
        fs::path const sources = (bin / PROBE_SOURCE_FROM_BIN).lexically_normal();
        fs::create_directories(bin);
        fs::create_directories(probed);
        fs::create_directories(sources);
        fs::copy(built / PROBE_SOURCE_FROM_BIN, sources);
        fs::copy_file(EXPLAIN_PATH, bin / "explain");
        fs::permissions(bin / "explain", fs::perms::owner_all);
        for (char const* file : {"alloc_probe.o", "alloc_probe.o.key"}) {
            fs::copy_file(built / PROBED_FROM_BIN / file, probed / file);
        }
        // Copied as an install copies: the probe's files no newer than its object.
        auto const before = fs::last_write_time(probed / "alloc_probe.o") - std::chrono::hours(2);
        for (auto const& entry : fs::directory_iterator(sources)) {
            fs::last_write_time(entry.path(), before);
        }
        c.change({probed / "alloc_probe.o", sources});
        expectProbe(explainOnce(bin / "explain", source, buildCompiler, root / "cache"),
                    c.compiled);
    }
}

} // namespace
