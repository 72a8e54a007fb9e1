#include "machine.h"

#include <elf.h>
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
    std::ifstream file(path, std::ios::binary);
    Elf64_Ehdr header{};
    file.read(reinterpret_cast<char*>(&header), sizeof header); // NOLINT: the bytes of a file
    std::string_view const start(reinterpret_cast<char const*>(header.e_ident), // NOLINT: as above
                                 static_cast<std::size_t>(file.gcount()));
    if (start.rfind("#!", 0) == 0) {
        return Executable::Script;
    }
    if (start.size() < sizeof header || start.substr(0, SELFMAG) != ELFMAG) {
        return Executable::Other;
    }
    if (header.e_ident[EI_CLASS] != ELFCLASS64) {
        return Executable::Not64Bit;
    }
    for (unsigned i = 0; file && i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        file.seekg(static_cast<std::streamoff>(header.e_phoff + i * sizeof segment));
        file.read(reinterpret_cast<char*>(&segment), sizeof segment); // NOLINT: as above
        if (file && segment.p_type == PT_INTERP) {
            return Executable::Dynamic;
        }
    }
    return Executable::Static;
}

bool dynamicallyLinked(std::string const& path)
{
    return executableKind(path) == Executable::Dynamic;
}

} // namespace harness
