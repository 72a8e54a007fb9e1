/*
 * Prepares runs of explain for harness::run, fills in expected text and lays out scratch folders.
 * A run at fixed addresses goes through setarch, which fixedAddressesAllowed first tries on
 * /bin/true, so a test asks it before calling explainWithFixedAddresses. An Alone owns its folder
 * from constructor to destructor.
 */
#include "explaining.h"

#include <cstdlib>
#include <iostream>
#include <system_error>

#include <unistd.h>

#include <gtest/gtest.h>

namespace explaining {

bool seesStacks()
{
    return EXPLAIN_SEES_STACKS;
}

std::string pinnedView(std::string const& name, bool stacks)
{
    std::string text = support::dataFile(name + (stacks ? ".explained" : ".calls.explained"));
    std::string const size = std::to_string(lessons::tableEntrySize());
    // Each search resumes where the digits were just put in; 7 is the length of "{entry}".
    for (auto at = text.find("{entry}"); at != std::string::npos; at = text.find("{entry}", at)) {
        text.replace(at, 7, size);
    }
    return text;
}

harness::Options explainOptions(std::vector<std::string> args)
{
    harness::Options options;
    options.args = std::move(args);
    return options;
}

std::string compilerByPath()
{
    // An empty CXX counts as unset.
    char const* const cxx = std::getenv("CXX");
    return harness::onPath(cxx != nullptr && *cxx != '\0' ? cxx : "c++");
}

bool fixedAddressesAllowed()
{
    // A static local, so the trial run and its note happen at most once in a process.
    static bool const allowed = [] {
        if (harness::emulated()) {
            return false;
        }
        harness::Options options;
        options.args = {"-R", "/bin/true"};
        bool const ran = harness::run("/usr/bin/setarch", "", options).exitCode == 0;
        if (!ran) {
            std::cout << "note: setarch -R is refused here; the cases with fixed addresses "
                         "are left out\n";
        }
        return ran;
    }();
    return allowed;
}

harness::Outcome explainWithFixedAddresses(harness::Options options)
{
    // With --terminal keyorder, setarch gets -R, explain's path, --terminal, keyorder.
    options.args.insert(options.args.begin(), {"-R", EXPLAIN_PATH});
    return harness::run("/usr/bin/setarch", "", options);
}

// Needs a running test for its name; a second Alone alive in the same test would wipe the first
// one's folder.
Alone::Alone(char const* standIn)
    : folder_(std::filesystem::path(::testing::TempDir()) /
              ("explain-alone-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(getpid())))
{
    // copy_file throws if its target exists, so leftovers go first.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "bin");
    std::filesystem::copy_file(EXPLAIN_PATH, explain());
    if (standIn != nullptr) {
        std::filesystem::create_directories(probed().parent_path());
        std::filesystem::copy_file(standIn, probed());
    }
}

Alone::~Alone()
{
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(folder_, ignored);
}

std::filesystem::path Alone::explain() const
{
    return folder_ / "bin" / "explain";
}

std::filesystem::path Alone::probed() const
{
    // Folds any ".." by text alone, so the file need not exist.
    return (folder_ / "bin" / PROBED_FROM_BIN / "keyorder_probed").lexically_normal();
}

} // namespace explaining
