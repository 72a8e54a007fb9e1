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

bool dynamicallyLinked(std::string const& path)
{
    std::ifstream file(path, std::ios::binary);
    Elf64_Ehdr header{};
    file.read(reinterpret_cast<char*>(&header), sizeof header); // NOLINT: the bytes of a file
    for (unsigned i = 0; file && i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        file.seekg(static_cast<std::streamoff>(header.e_phoff + i * sizeof segment));
        file.read(reinterpret_cast<char*>(&segment), sizeof segment); // NOLINT: as above
        if (file && segment.p_type == PT_INTERP) {
            return true;
        }
    }
    return false;
}

} // namespace harness
