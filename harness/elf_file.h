// A program's file as ELF gives it: its header, the segments that the loader maps and the
// sections that the tools read, for a 64-bit ELF file; none of them for any other file.
#pragma once

#include <elf.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

class ElfFile {
  public:
    explicit ElfFile(std::string const& path);

    // What the file is: a 64-bit ELF file, an ELF file of another class, or no ELF file.
    enum class Kind { Elf64, OtherClass, NotElf };
    Kind kind() const
    {
        return kind_;
    }

    // Reads `size` bytes from offset `at` of the file; false where it has not as many.
    bool read(std::uint64_t at, void* into, std::size_t size);
    // Whether the file has `size` bytes from offset `at`: what a size read from the file must be
    // checked by before room is made for it, since a corrupt file may ask for any.
    bool holds(std::uint64_t at, std::uint64_t size) const
    {
        return at <= size_ && size <= size_ - at;
    }

    std::vector<Elf64_Phdr> const& segments() const
    {
        return segments_;
    }
    std::vector<Elf64_Shdr> const& sections() const
    {
        return sections_;
    }
    // Whether it has a section of this name.
    bool has(std::string_view name) const;

  private:
    std::ifstream file_;
    std::uint64_t size_ = 0;
    Kind kind_ = Kind::NotElf;
    std::vector<Elf64_Phdr> segments_;
    std::vector<Elf64_Shdr> sections_;
    std::string names_; // of the sections
};

} // namespace harness
