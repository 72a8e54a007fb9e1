// explain keeps a program's output, its input and its steps where a full disk cannot fail the
// program: the program runs as in a plain run, or explain says that the failure is its own.
#include "explaining.h"

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::StartsWith;

// Mounts a tmpfs of size $1 on $2 in a namespace of its own, fills it where $3 is "full", and
// runs the rest of the command line with TMPDIR there.
constexpr char const* inSmallFolder = R"(
mount -t tmpfs -o size="$1" tmpfs "$2" || exit 125
if [ "$3" = full ]; then dd if=/dev/zero of="$2/fill" bs=4096 2>/dev/null; fi
folder=$2
shift 3
TMPDIR=$folder exec "$@")";

std::vector<std::string> withExplain(std::vector<std::string> args, bool traced)
{
    args.insert(args.begin(), EXPLAIN_PATH);
    if (traced) {
        args.insert(args.begin(), {"setarch", "-R"});
    }
    return args;
}

struct Case {
    char const* name;
    char const* size;
    bool full;
    std::vector<std::string> args;
    char const* input;
    bool explainFails;   // else the program runs as in a plain run
    long long bytes;     // the output that the program wrote, where it runs
    bool steps;          // run only where gdb can step it
    bool traced = false; // its addresses not randomised, so that strace traces it
};

TEST(Explain, KeepsWhatItNeedsWithoutFailingTheProgram)
{
    SKIP_UNDER_EMULATOR();
    std::string const unshare = harness::onPath("unshare");
    if (unshare.empty()) {
        GTEST_SKIP() << "unshare is not on the PATH (Debian package util-linux)";
    }
    auto const folder =
        std::filesystem::path(::testing::TempDir()) / ("explain-small-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    auto const inFolder = [&](char const* size, bool full, std::vector<std::string> const& args,
                              char const* input) {
        harness::Options options = explaining::explainOptions(
            {"-rm", "sh", "-c", inSmallFolder, "sh", size, folder.string(), full ? "full" : ""});
        options.args.insert(options.args.end(), args.begin(), args.end());
        options.timeLimit = std::chrono::seconds(60);
        return harness::run(unshare, input, options);
    };
    harness::Outcome const tried = inFolder("64k", false, {"true"}, "");
    if (tried.exitCode != 0) {
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "no tmpfs can be mounted here in a user namespace: " << tried.err;
    }
    std::string const big = std::string(DATA_DIR) + "/big.cpp";
    std::string const reads = std::string(DATA_DIR) + "/reads.cpp";
    std::string const wide = std::string(DATA_DIR) + "/wide.cpp";
    std::vector<Case> const cases = {
        {"output past what is kept, in less room than even that",
         "512k",
         false,
         {"--json", big},
         "",
         false,
         2000000,
         false},
        {"output in a full folder", "64k", true, {"--json", big}, "", false, 2000000, false},
        {"a copy of the input in a full folder, for a second run",
         "64k",
         true,
         {"--json", "--compare", reads, reads},
         "1 2 3\n",
         true,
         0,
         false},
        {"the debugger's script in a full folder",
         "64k",
         true,
         {"--json", "--steps", wide},
         "",
         true,
         0,
         true},
        {"the output under the debugger in too little room",
         "384k",
         false,
         {"--json", "--steps", wide},
         "",
         true,
         0,
         true},
        {"the steps in room enough",
         "2m",
         false,
         {"--json", "--steps", wide},
         "",
         false,
         300001,
         true},
        {"strace's log in a full folder", "64k", true, {"--json", big}, "", true, 0, false, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.steps && !support::steppable()) ||
            (c.traced &&
             (!explaining::fixedAddressesAllowed() || harness::onPath("strace").empty()))) {
            continue; // no gdb here to step it, or no strace to trace it
        }
        harness::Outcome const outcome =
            inFolder(c.size, c.full, withExplain(c.args, c.traced), c.input);
        if (c.explainFails) {
            EXPECT_EQ(outcome.exitCode, 1);
            EXPECT_TRUE(outcome.out.empty()) << outcome.out.substr(0, 400);
            EXPECT_THAT(outcome.err, StartsWith("explain: "));
            EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
            continue;
        }
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        Json const end = support::lineOf(outcome.out, "end");
        EXPECT_EQ(end["exitCode"].whole(), 0);
        EXPECT_EQ(end["totals"]["bytes"].whole(), c.bytes);
        if (c.steps) {
            EXPECT_FALSE(support::stepsOf(outcome.out).empty());
        }
    }
    std::filesystem::remove_all(folder);
}

} // namespace
