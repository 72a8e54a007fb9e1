/*
 * Finds the name of the function that covers an address in an ELF module. Building a table copies
 * the functions of its symbol sections into a map ordered by start address; a lookup searches that
 * map and demangles only the name it finds. Addresses are compared with the symbols' values as
 * stored, so no load base is subtracted here.
 */
#include "symbols.h"

#include "elf_file.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <vector>

namespace {

// `mangled` demangled, or as it is where it is no C++ name.
std::string demangled(std::string const& mangled)
{
    int status = 0;
    // The demangler allocates its result with malloc, so it must be released with free, not
    // delete.
    std::unique_ptr<char, decltype(&std::free)> const name(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? name.get() : mangled;
}

} // namespace

SymbolTable::SymbolTable(std::string const& module, std::uint32_t kind)
{
    harness::ElfFile elf(module);
    auto const read = [&](std::uint64_t at, void* into, std::size_t size) {
        return elf.read(at, into, size);
    };
    std::vector<Elf64_Shdr> const& sections = elf.sections();
    for (Elf64_Shdr const& table : sections) {
        if (table.sh_type != kind || table.sh_link >= sections.size()) {
            continue;
        }
        Elf64_Shdr const& strings = sections[table.sh_link];
        if (!elf.holds(table.sh_offset, table.sh_size) ||
            !elf.holds(strings.sh_offset, strings.sh_size)) {
            return; // a corrupt file: no room is made for what it says it holds
        }
        std::vector<Elf64_Sym> symbols(table.sh_size / sizeof(Elf64_Sym));
        // The string's own terminator ends a last name that lacks one in the file.
        std::string names(strings.sh_size, '\0');
        if (!read(table.sh_offset, symbols.data(), symbols.size() * sizeof(Elf64_Sym)) ||
            !read(strings.sh_offset, names.data(), names.size())) {
            return;
        }
        for (Elf64_Sym const& symbol : symbols) {
            // Of two names at one address, the first is kept, as the loader keeps it.
            if (ELF64_ST_TYPE(symbol.st_info) == STT_FUNC && symbol.st_size > 0 &&
                symbol.st_shndx != SHN_UNDEF && symbol.st_name < names.size()) {
                functions_.try_emplace(symbol.st_value, symbol.st_value + symbol.st_size,
                                       names.c_str() + symbol.st_name);
            }
        }
    }
}

std::string SymbolTable::at(unsigned long address) const
{
    // The candidate is the last function starting at or before the address: with functions at 100
    // to 140 and 200 to 260, 139 gives the first, while 140 and 150 give an empty string.
    auto found = functions_.upper_bound(address);
    if (found == functions_.begin()) {
        return {};
    }
    --found;
    return address < found->second.first ? demangled(found->second.second) : std::string();
}

std::string Exported::at(std::string const& module, unsigned long address)
{
    auto found = tables_.find(module);
    if (found == tables_.end()) {
        // The first `module` is the key, the second the constructor's argument; an unreadable
        // module stays cached as an empty table.
        found = tables_.try_emplace(module, module, SHT_DYNSYM).first;
    }
    return found->second.at(address);
}
