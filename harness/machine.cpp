#include "machine.h"

#include <elf.h>
#include <fstream>
#include <string_view>

namespace harness {

std::vector<std::string> commandFor(std::string const& program)
{
    std::vector<std::string> command;
#ifdef HARNESS_EMULATOR
    std::string_view words = HARNESS_EMULATOR;
    for (auto end = words.find('\037'); end != std::string_view::npos; end = words.find('\037')) {
        command.emplace_back(words.substr(0, end));
        words.remove_prefix(end + 1);
    }
    command.emplace_back(words);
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
