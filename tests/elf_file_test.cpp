// A program's file read as ELF, where the file is corrupt: every size and offset that it gives is
// bounded by the file's own size before any room is made for it, so that a corrupt header never
// asks for gigabytes; what it cannot hold is read as absent.
#include "elf_file.h"
#include "support.h"
#include "symbols.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

template <typename Field>
Field fieldAt(std::string const& bytes, std::size_t at)
{
    Field field{};
    std::memcpy(&field, bytes.data() + at, sizeof field);
    return field;
}

template <typename Field>
void setField(std::string& bytes, std::size_t at, Field field)
{
    std::memcpy(bytes.data() + at, &field, sizeof field);
}

// Where the header of section `index` begins.
std::size_t sectionAt(std::string const& bytes, std::size_t index)
{
    auto const header = fieldAt<Elf64_Ehdr>(bytes, 0);
    return header.e_shoff + index * sizeof(Elf64_Shdr);
}

// The index of the first section of `type`.
std::size_t sectionOf(std::string const& bytes, std::uint32_t type)
{
    auto const header = fieldAt<Elf64_Ehdr>(bytes, 0);
    for (std::size_t k = 0; k < header.e_shnum; ++k) {
        if (fieldAt<Elf64_Shdr>(bytes, sectionAt(bytes, k)).sh_type == type) {
            return k;
        }
    }
    return 0;
}

} // namespace

TEST(ElfFile, BoundsEverySizeThatACorruptFileGivesByTheFilesOwn)
{
    std::ifstream in(STAND_IN_PATH, std::ios::binary);
    std::string const whole{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(whole.size(), sizeof(Elf64_Ehdr));
    auto const header = fieldAt<Elf64_Ehdr>(whole, 0);
    std::uint64_t const huge = std::uint64_t{1} << 40;
    struct Case {
        char const* what;
        std::function<void(std::string&)> corrupt;
        bool sections; // still read
        bool segments;
        bool symbols;
    };
    std::vector<Case> const cases = {
        {"a section table past the end",
         [&](std::string& bytes) { setField(bytes, offsetof(Elf64_Ehdr, e_shoff), huge); }, false,
         true, false},
        {"a segment table past the end",
         [&](std::string& bytes) { setField(bytes, offsetof(Elf64_Ehdr, e_phoff), huge); }, true,
         false, true},
        {"section names of a terabyte",
         [&](std::string& bytes) {
             setField(bytes, sectionAt(bytes, header.e_shstrndx) + offsetof(Elf64_Shdr, sh_size),
                      huge);
         },
         true, true, true},
        {"a symbol table of a terabyte",
         [&](std::string& bytes) {
             setField(bytes,
                      sectionAt(bytes, sectionOf(bytes, SHT_SYMTAB)) +
                          offsetof(Elf64_Shdr, sh_size),
                      huge);
         },
         true, true, false},
        {"symbol names of a terabyte",
         [&](std::string& bytes) {
             auto const table =
                 fieldAt<Elf64_Shdr>(bytes, sectionAt(bytes, sectionOf(bytes, SHT_SYMTAB)));
             setField(bytes, sectionAt(bytes, table.sh_link) + offsetof(Elf64_Shdr, sh_size), huge);
         },
         true, true, false},
    };
    ASSERT_NE(sectionOf(whole, SHT_SYMTAB), 0U) << "the stand-in has its symbol table";
    support::Folder const folder("elf_file");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = whole;
        c.corrupt(bytes);
        std::string const path = folder.write("corrupt", bytes);
        harness::ElfFile const elf(path);
        EXPECT_EQ(elf.kind(), harness::ElfFile::Kind::Elf64);
        EXPECT_EQ(!elf.sections().empty(), c.sections);
        EXPECT_EQ(!elf.segments().empty(), c.segments);
        SymbolTable const table(path, SHT_SYMTAB);
        EXPECT_EQ(table.at(header.e_entry), c.symbols ? "_start" : "");
    }
    // The file whole, for what the cases are measured against.
    std::string const path = folder.write("whole", whole);
    harness::ElfFile const elf(path);
    EXPECT_TRUE(elf.has(".text"));
    EXPECT_EQ(SymbolTable(path, SHT_SYMTAB).at(header.e_entry), "_start");
    EXPECT_FALSE(elf.sections().empty());
    EXPECT_FALSE(elf.segments().empty());
}
