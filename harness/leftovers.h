// What a run leaves in a folder while it runs, as temporary files and folders, and the leftovers
// of one that was killed before it could remove them: each is locked by its owner for as long
// as the owner lives, so that a later run removes only those that no living process holds.
#pragma once

#include <string>
#include <string_view>

namespace harness {

// Locks the file open at `fd` for this process's open file, as its owner's, until it is closed.
void holdAsOwner(int fd);

// Locks the folder at `path`, as its owner's, for as long as this process lives.
void holdFolderAsOwner(std::string const& path);

// Removes from `folder` each file or folder named `prefix` and six more characters, as mkstemp
// and mkdtemp name them, that no process holds and that is a minute old or more, and so not
// one that its owner has just made and not yet locked. Nothing else is touched, and what cannot
// be removed is left.
void removeLeftovers(std::string const& folder, std::string_view prefix);

} // namespace harness
