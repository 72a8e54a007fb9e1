// The names of the functions in a module's symbol table, as the loader would name them inside the
// program, for the frames that have no source line of their own.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

// The functions of a module's symbol table, by the address where each begins: its end and its
// name. A program's full table (SHT_SYMTAB) names a lambda whole, which the probe cannot see
// from inside the program; a library's dynamic one (SHT_DYNSYM) names what it exports, such as
// the standard library's functions, which a stripped library keeps.
class SymbolTable {
  public:
    // The table of `kind` in the ELF file `module`; empty where it cannot be read.
    SymbolTable(std::string const& module, std::uint32_t kind);

    // The demangled name of the function at `address`, or an empty string.
    std::string at(unsigned long address) const;

  private:
    std::map<unsigned long, std::pair<unsigned long, std::string>> functions_;
};

// The symbols that each module exports, read once for all the frames of the probe's that lie in
// it, as the loader's dladdr would name them inside the program.
class Exported {
  public:
    // The function that `address` of `module` lies in, or an empty string.
    std::string at(std::string const& module, unsigned long address);

  private:
    std::map<std::string, SymbolTable> tables_;
};
