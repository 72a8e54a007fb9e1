#include "leftovers.h"

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace harness {

namespace {

// Younger than this, a file may be its owner's before the owner has locked it.
constexpr std::time_t settled = 60;

} // namespace

void holdAsOwner(int fd)
{
    while (flock(fd, LOCK_EX) == -1 && errno == EINTR) {
    }
}

void holdFolderAsOwner(std::string const& path)
{
    // The descriptor stays open, and the lock with it, until the process ends.
    int const fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd != -1) {
        holdAsOwner(fd);
    }
}

void removeLeftovers(std::string const& folder, std::string_view prefix)
{
    std::unique_ptr<DIR, int (*)(DIR*)> const entries(opendir(folder.c_str()), &closedir);
    if (!entries) {
        return;
    }
    std::time_t const now = std::time(nullptr);
    while (dirent const* const entry = readdir(entries.get())) {
        std::string const name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        std::string path = folder;
        path.append("/").append(name);
        int const fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd == -1) {
            continue;
        }
        struct stat status {};
        bool const old = fstat(fd, &status) == 0 && status.st_uid == geteuid() &&
                         (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) &&
                         now - status.st_mtime >= settled;
        // Held by no one: its owner is gone. The lock is held while it is removed, so that two
        // runs that clean at once do not both remove it.
        if (old && flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        close(fd);
    }
}

} // namespace harness
