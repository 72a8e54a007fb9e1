/*
 * Reads a program's ELF header in the constructor, then its segment table, its section table and
 * the section names, and keeps them in memory for later lookups. Each table's extent is checked
 * against the file's size before room is made for it. A table that fails its check or its read is
 * left empty, while what was read before it stays usable.
 */
#include "elf_file.h"

#include <algorithm>

namespace harness {

ElfFile::ElfFile(std::string const& path) : file_(path, std::ios::binary)
{
    file_.seekg(0, std::ios::end);
    std::streamoff const end = file_ ? static_cast<std::streamoff>(file_.tellg()) : 0;
    size_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    Elf64_Ehdr header{};
    // A file that cannot be opened, or is shorter than the header, stays NotElf.
    if (!read(0, &header, sizeof header) ||
        std::string_view(reinterpret_cast<char const*>(header.e_ident), SELFMAG) != ELFMAG) {
        return;
    }
    kind_ = header.e_ident[EI_CLASS] == ELFCLASS64 ? Kind::Elf64 : Kind::OtherClass;
    if (kind_ != Kind::Elf64) {
        return;
    }
    // A bad segment table does not stop the sections from being read. With 13 entries of 56 bytes,
    // 728 bytes must lie within the file from e_phoff.
    if (header.e_phentsize == sizeof(Elf64_Phdr) &&
        holds(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr))) {
        segments_.resize(header.e_phnum);
        if (!read(header.e_phoff, segments_.data(), segments_.size() * sizeof(Elf64_Phdr))) {
            segments_.clear();
        }
    }
    if (header.e_shentsize != sizeof(Elf64_Shdr) ||
        !holds(header.e_shoff, std::uint64_t{header.e_shnum} * sizeof(Elf64_Shdr))) {
        return;
    }
    sections_.resize(header.e_shnum);
    if (!read(header.e_shoff, sections_.data(), sections_.size() * sizeof(Elf64_Shdr))) {
        sections_.clear();
        return;
    }
    if (header.e_shstrndx < sections_.size()) {
        Elf64_Shdr const& names = sections_[header.e_shstrndx];
        if (!holds(names.sh_offset, names.sh_size)) {
            return;
        }
        names_.assign(names.sh_size, '\0');
        if (!read(names.sh_offset, names_.data(), names_.size())) {
            names_.clear();
        }
    }
}

bool ElfFile::read(std::uint64_t at, void* into, std::size_t size)
{
    // An earlier read past the end leaves the stream failed, and every later read would fail too
    // without this.
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(at));
    file_.read(static_cast<char*>(into), static_cast<std::streamsize>(size));
    return static_cast<bool>(file_);
}

bool ElfFile::has(std::string_view name) const
{
    return std::any_of(sections_.begin(), sections_.end(), [&](Elf64_Shdr const& section) {
        // An offset outside the names matches nothing, and the string's own terminator ends a last
        // name that lacks one.
        return section.sh_name < names_.size() &&
               std::string_view(names_.c_str() + section.sh_name) == name;
    });
}

} // namespace harness
