// The leftovers of a run killed before it could remove its temporary files and folders: a later
// run removes those that no living process holds, of its own kinds alone, and leaves the rest.
#include "fd.h"
#include "leftovers.h"
#include "support.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Sets the time of `path`'s last change `minutes` back.
void age(std::string const& path, int minutes)
{
    std::vector<timespec> times(2);
    times[0].tv_sec = times[1].tv_sec = time(nullptr) - static_cast<time_t>(minutes) * 60;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times.data(), AT_SYMLINK_NOFOLLOW), 0) << path;
}

} // namespace

TEST(Leftovers, AreRemovedWhereNoLivingProcessHoldsThem)
{
    support::Folder const folder("leftovers");
    struct Case {
        char const* name;
        bool isFolder;
        int minutesOld;
        bool held; // by a process that still lives, this one
        bool removed;
    };
    std::vector<Case> const cases = {
        {"harness-a1B2c3", false, 5, false, true},
        {"harness-d4E5f6", true, 5, false, true},
        {"harness-g7H8i9", false, 5, true, false},
        {"harness-j0K1l2", false, 0, false, false}, // its owner may not have locked it yet
        {"harness-m3N4o5p", false, 5, false, false},
        {"harness-q6R7", false, 5, false, false},
        {"explain-s8T9u0", false, 5, false, false}, // another kind
        {"harnessXv1W2x3", false, 5, false, false},
    };
    std::vector<harness::Fd> holders;
    for (Case const& c : cases) {
        std::string const path = folder / c.name;
        if (c.isFolder) {
            fs::create_directory(path);
            std::ofstream(path + "/inside") << "x";
        } else {
            std::ofstream(path) << "x";
        }
        if (c.held) {
            holders.emplace_back(open(path.c_str(), O_RDONLY | O_CLOEXEC));
            harness::holdAsOwner(holders.back().get());
        }
        age(path, c.minutesOld);
    }
    // A link of the kind's name is no file of the kind's, whatever it points to.
    std::string const target = folder / "target";
    std::ofstream(target) << "x";
    fs::create_symlink(target, folder / "harness-y4Z5a6");
    age(folder / "harness-y4Z5a6", 5);

    harness::removeLeftovers(folder / "", "harness-");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists(folder / c.name), !c.removed);
    }
    EXPECT_TRUE(fs::is_symlink(folder / "harness-y4Z5a6"));
    EXPECT_TRUE(fs::exists(target));
}

// A temporary file is held as its maker's while it is open: a cleaner finds it held, however
// old, and once its maker is killed, removes it.
TEST(Leftovers, ATemporaryFileIsHeldUntilItsMakerIsGone)
{
    support::Folder const folder("leftovers_held");
    ASSERT_EQ(setenv("TMPDIR", (folder / "").c_str(), 1), 0);
    harness::TempFile const kept;
    age(kept.path(), 5);
    // Made by a process killed before it could remove it.
    pid_t const killed = fork();
    ASSERT_NE(killed, -1);
    if (killed == 0) {
        harness::TempFile const left;
        kill(getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> made;
    for (auto const& entry : fs::directory_iterator(folder / "")) {
        made.push_back(entry.path().string());
        age(made.back(), 5);
    }
    ASSERT_EQ(made.size(), 2U);
    harness::removeLeftovers(folder / "", "harness-");
    EXPECT_TRUE(fs::exists(kept.path()));
    for (std::string const& path : made) {
        bool const isKept = fs::path(path).filename() == fs::path(kept.path()).filename();
        EXPECT_EQ(fs::exists(path), isKept) << path;
    }
    unsetenv("TMPDIR");
}
