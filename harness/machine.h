// What the harness knows of the machine that the programs run on, and of a program there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace harness {

// A list that the build hands over as one string, its items separated by the byte \037.
std::vector<std::string> listOf(std::string_view joined);

// The command that runs `program`: the program itself or, where it is built for another
// machine, the emulator that runs it, followed by the program.
std::vector<std::string> commandFor(std::string const& program);

// Whether the programs run under an emulator, which strace sees in their place.
bool emulated();

// The name of the addr2line that reads the programs' files: for a machine other than this one,
// its cross binutils' own.
char const* addr2lineName();

// What the file at `path` is as a program: a 64-bit ELF program that asks for a dynamic loader
// (has a PT_INTERP header) or one linked statically, a script that names its interpreter (#!),
// an ELF file of another class, or none of these.
enum class Executable { Dynamic, Static, Script, Not64Bit, Other };
Executable executableKind(std::string const& path);

// Whether the program at `path` is a 64-bit ELF program that asks for a dynamic loader: a
// statically linked one does not.
bool dynamicallyLinked(std::string const& path);

} // namespace harness
