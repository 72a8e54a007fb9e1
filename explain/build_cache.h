// explain's cache of the builds of learners' files, in the user's cache folder: each build in a
// folder named by a fingerprint of what it was built from, and the folders that a build is made
// in before it becomes an entry; and files read and written whole.
#pragma once

#include <string>
#include <string_view>

// A cheap fingerprint of `text`, to name a folder by (FNV-1a): the folder's own key file, held
// whole, is what decides whether a build is the one asked for.
std::string fingerprint(std::string_view text);

// What the file at `path` holds, or an empty string where it cannot be read.
std::string contentOf(std::string const& path);

// Writes `text` to the file at `path`; whether all of it was written.
bool writeFile(std::string const& path, std::string_view text);

// The user's cache folder for explain's builds, or empty where there is none to be had.
std::string cacheFolder();

// Moves a finished build from `from` to `to` in the cache, where no other explain has put one
// already; a build that cannot be kept is no error.
void keep(std::string const& from, std::string const& to);

// Removes all but the builds of the cache used most lately. Only the builds are pruned: neither
// the probe's objects, which another explain may be linking with, nor a build that another
// explain is making.
void prune(std::string const& cache);

// A new folder in `within`, held as this process's while it lives, which throws where it cannot
// be made; those that a run killed before it could remove them are removed first.
std::string temporaryFolder(std::string const& within);

// The folder for temporary files: TMPDIR, else /tmp.
std::string temporaryRoot();
