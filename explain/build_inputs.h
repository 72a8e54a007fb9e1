// What a cached build was made from besides its key, kept with it so that any change to it builds
// the file anew: the files that the compile read, and what each #include and __has_include of
// theirs would find now, in every folder that the compiler would look in.
#pragma once

#include <string>
#include <vector>

// The target that the build names its dependency file's rule by (-MT): a word with nothing to
// escape, so that the rule's prerequisites begin right after it.
inline constexpr char const* dependencyTarget = "built";

// The folders that the compiler looks in for a header, as its -v says: for "..." alone, then
// for both; and those that it names as missing, which a header made later may be found in.
struct SearchPath {
    std::vector<std::string> quoted;
    std::vector<std::string> angled;
    std::vector<std::string> missing;
    bool known = false; // whether the compiler's list was found whole
};

// The search path in what a compiler's -v wrote to standard error.
SearchPath searchPathIn(std::string const& said);

// The files that a build read, from the dependency file at `file`, read as make reads it: `\ `,
// `\#` and `$$` for a blank, '#' and '$', backslashes before them in pairs, any other backslash
// as it is. Empty where the file holds no rule for dependencyTarget.
std::vector<std::string> dependencies(std::string const& file);

// The record of a build that read `paths`, whose compiler looks in `search`: a fingerprint of
// each file read outside /usr/, and, for each header that such a file names, whether a file is
// there in each folder that the compiler would look in for it. A header named by a macro stands
// for any name: the times of the folders are kept instead. A build whose inputs cannot all be
// told is recorded as never unchanged.
std::string inputsOf(std::vector<std::string> const& paths, SearchPath const& search);

// Whether all that `inputs` records is still as it was.
bool unchanged(std::string const& inputs);
