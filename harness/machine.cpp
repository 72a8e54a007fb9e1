/*
 * Splits strings joined by the build into lists, builds the command that starts a program, and
 * tells a file's kind from its first bytes and ELF headers. HARNESS_EMULATOR is tested at compile
 * time, so commandFor() and emulated() agree within a build.
 */
#include "machine.h"

#include "elf_file.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <string_view>

namespace harness {

std::vector<std::string> listOf(std::string_view joined)
{
    std::vector<std::string> items;
    for (auto end = joined.find('\037'); end != std::string_view::npos; end = joined.find('\037')) {
        items.emplace_back(joined.substr(0, end));
        joined.remove_prefix(end + 1);
    }
    // What follows the last separator is an item even when empty: "a\037b" gives "a" and "b", and
    // an empty string gives one empty item.
    items.emplace_back(joined);
    return items;
}

std::vector<std::string> commandFor(std::string const& program)
{
#ifdef HARNESS_EMULATOR
    std::vector<std::string> command = listOf(HARNESS_EMULATOR);
#else
    std::vector<std::string> command;
#endif
    command.push_back(program);
    return command;
}

bool emulated()
{
#ifdef HARNESS_EMULATOR
    return true;
#else
    return false;
#endif
}

char const* addr2lineName()
{
    return HARNESS_ADDR2LINE;
}

Executable executableKind(std::string const& path)
{
    // Zeroed, so that a file too short or unreadable cannot match "#!" and goes on to ElfFile.
    std::array<char, 2> start{};
    std::ifstream(path, std::ios::binary).read(start.data(), start.size());
    if (std::string_view(start.data(), start.size()) == "#!") {
        return Executable::Script;
    }
    ElfFile const elf(path);
    switch (elf.kind()) {
    case ElfFile::Kind::NotElf:
        return Executable::Other;
    case ElfFile::Kind::OtherClass:
        return Executable::Not64Bit;
    case ElfFile::Kind::Elf64:
        break;
    }
    // Only Elf64 gets here, so the segments are 64-bit headers.
    bool const interpreted =
        std::any_of(elf.segments().begin(), elf.segments().end(),
                    [](Elf64_Phdr const& segment) { return segment.p_type == PT_INTERP; });
    return interpreted ? Executable::Dynamic : Executable::Static;
}

bool dynamicallyLinked(std::string const& path)
{
    return executableKind(path) == Executable::Dynamic;
}

} // namespace harness
