/*
 * Gives cached builds their names, moves finished ones into place and evicts old ones. The
 * functions share no state in memory, only the file system, which other processes may change
 * between two calls. The name's form ties them together: fingerprint yields 16 hex digits, and
 * prune takes only such names for entries, so a folder from temporaryFolder is passed over.
 */
#include "build_cache.h"

#include "fd.h"
#include "leftovers.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// The cache keeps the builds used most lately, and no more than these.
constexpr std::size_t cachedAtMost = 64;

} // namespace

std::string fingerprint(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (char const c : text) {
        // Without the cast, a byte above 127 would be sign-extended where char is signed and
        // change the hash; the product wraps modulo 2^64.
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    std::ostringstream hex;
    // Padding keeps leading zeros: a shorter name would never be pruned.
    hex << std::hex << std::setw(16) << std::setfill('0') << hash;
    return hex.str();
}

std::string contentOf(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file and an unreadable one give the same result.
    return in ? text.str() : std::string();
}

std::string cacheFolder()
{
    char const* const xdg = std::getenv("XDG_CACHE_HOME");
    char const* const home = std::getenv("HOME");
    // A relative path counts as unset, so the cache never depends on the working folder.
    std::string base = xdg != nullptr && *xdg == '/'     ? xdg
                       : home != nullptr && *home == '/' ? std::string(home) + "/.cache"
                                                         : "";
    if (base.empty()) {
        return {};
    }
    std::error_code error;
    std::filesystem::create_directories(base + "/mechanisms-explain", error);
    return error ? std::string() : base + "/mechanisms-explain";
}

bool writeFile(std::string const& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Closing flushes the buffer, so a write that fails only then still shows in the result.
    out.close();
    return static_cast<bool>(out);
}

void keep(std::string const& from, std::string const& to)
{
    std::error_code error;
    // Renaming onto a folder that has entries fails, so the first build stays and the later one is
    // removed.
    std::filesystem::rename(from, to, error);
    if (error) {
        std::filesystem::remove_all(from, error);
    }
}

void prune(std::string const& cache)
{
    std::error_code error;
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> entries;
    for (auto const& entry : std::filesystem::directory_iterator(cache, error)) {
        std::string const name = entry.path().filename().string();
        if (name.size() == 16 && name.find_first_not_of("0123456789abcdef") == std::string::npos) {
            entries.emplace_back(entry.last_write_time(error), entry.path());
        }
    }
    if (entries.size() <= cachedAtMost) {
        return;
    }
    std::sort(entries.begin(), entries.end());
    // Oldest first: with 70 entries, indexes 0 to 5 go and 64 stay.
    for (std::size_t i = 0; i + cachedAtMost < entries.size(); ++i) {
        std::filesystem::remove_all(entries[i].second, error);
    }
}

std::string temporaryFolder(std::string const& within)
{
    // What a run killed before it could remove its folders left behind goes first.
    harness::removeLeftovers(within, "explain-");
    std::string folder = within + "/explain-XXXXXX";
    // mkdtemp overwrites the X's in place, so folder then holds the real name.
    if (mkdtemp(folder.data()) == nullptr) {
        harness::failWithErrno("cannot make a folder in " + within);
    }
    harness::holdFolderAsOwner(folder);
    return folder;
}

std::string temporaryRoot()
{
    char const* const temporary = std::getenv("TMPDIR");
    return temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
}
