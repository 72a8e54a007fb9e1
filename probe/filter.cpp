// The filter by which the allocation probe catches the calls: found on the C library's code,
// where this process's addresses are randomised, so that a program that it starts, which keeps
// the filter, has its C library at another address and none of its calls trap.
#include "probe.h"

#ifdef ALLOC_PROBE_CATCHES_CALLS
#include <algorithm>

#include <fcntl.h>
#include <link.h>
#include <linux/seccomp.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#pragma GCC visibility push(hidden)

namespace alloc_probe {

namespace {

// Whether this process's addresses are randomised, as they are for every program it starts.
bool randomised()
{
    if ((personality(0xffffffff) & ADDR_NO_RANDOMIZE) != 0) {
        return false;
    }
    int const fd = open("/proc/sys/kernel/randomize_va_space", O_RDONLY | O_CLOEXEC);
    char setting = '0';
    bool const read = fd >= 0 && ::read(fd, &setting, 1) == 1;
    if (fd >= 0) {
        close(fd);
    }
    return read && setting != '0';
}

#ifdef ALLOC_PROBE_STATIC
constexpr bool linkedStatic = true;
#else
constexpr bool linkedStatic = false;
#endif

int collectCode(dl_phdr_info* object, std::size_t /*size*/, void* data)
{
    auto& code = *static_cast<Code*>(data);
    auto const holds = [&](ElfW(Phdr) const& segment) {
        std::uintptr_t const start = object->dlpi_addr + segment.p_vaddr;
        return segment.p_type == PT_LOAD && code.write >= start &&
               code.write < start + segment.p_memsz;
    };
    ElfW(Phdr) const* const begin = object->dlpi_phdr;
    ElfW(Phdr) const* const end = begin + object->dlpi_phnum; // NOLINT: the loader's array
    // The executable itself is not randomised in every dynamically linked build.
    bool const executable = object->dlpi_name == nullptr || *object->dlpi_name == '\0';
    if ((executable && !linkedStatic) || std::none_of(begin, end, holds)) {
        return 0;
    }
    for (ElfW(Phdr) const* segment = begin; segment != end; ++segment) { // NOLINT: as above
        if (segment->p_type == PT_LOAD && (segment->p_flags & PF_X) != 0 && segment->p_memsz > 0 &&
            code.count < code.ranges.size()) {
            std::uintptr_t const start = object->dlpi_addr + segment->p_vaddr;
            code.ranges.at(code.count++) = {start, start + segment->p_memsz - 1};
        }
    }
    return 1;
}

} // namespace

bool findLibraryCode(Code& code)
{
    if (!randomised()) {
        return false;
    }
    // The C library's own write, not one that stands in for it, as a sanitizer's does.
#ifdef ALLOC_PROBE_STATIC
    code.write = reinterpret_cast<std::uintptr_t>(&::write);
#else
    void* const library = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    code.write = library == nullptr ? 0 : reinterpret_cast<std::uintptr_t>(dlsym(library, "write"));
    if (library != nullptr) {
        dlclose(library);
    }
#endif
    return code.write != 0 && dl_iterate_phdr(collectCode, &code) != 0 && code.count != 0;
}

namespace {

// The ranges of `code` cut where the upper half of an address changes, which a filter checks
// apart; returns how many.
std::size_t splitByUpperHalf(Code const& code,
                             std::array<std::pair<std::uint64_t, std::uint64_t>, 16>& halves)
{
    std::size_t pieces = 0;
    for (std::size_t r = 0; r < code.count && pieces < halves.size(); ++r) {
        auto [first, last] = code.ranges.at(r);
        while (pieces < halves.size()) {
            std::uint64_t const end = (static_cast<std::uint64_t>(first) | 0xffffffffULL);
            halves.at(pieces++) = {first, std::min<std::uint64_t>(end, last)};
            if (end >= last) {
                break;
            }
            first = end + 1;
        }
    }
    return pieces;
}

constexpr std::size_t ownChecks = 4; // the instructions that check the probe's own call site
constexpr std::size_t block = 6;     // and that check one piece of the code

} // namespace

std::size_t callerChecks(Code const& code)
{
    std::array<std::pair<std::uint64_t, std::uint64_t>, 16> halves{};
    return ownChecks + block * splitByUpperHalf(code, halves) + 1;
}

// Each address is checked by its upper and its lower half, and a range of code is split where
// the upper half changes.
std::size_t addCallerChecks(Filter& program, std::size_t size, Code const& code)
{
    auto const add = [&](sock_filter instruction) { program.at(size++) = instruction; };
    auto const lower = [](std::size_t offset) { return static_cast<std::uint32_t>(offset); };
    constexpr std::size_t ip = offsetof(seccomp_data, instruction_pointer);
    std::array<std::pair<std::uint64_t, std::uint64_t>, 16> halves{};
    std::size_t const pieces = splitByUpperHalf(code, halves);
    std::size_t const allowAt = size + ownChecks + block * pieces;
    auto const own = reinterpret_cast<std::uintptr_t>(alloc_probe_holder_called);
    auto const to = [&](std::size_t target) {
        return static_cast<std::uint8_t>(target - size - 1);
    };
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, lower(ip + 4)));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(own >> 32), 0,
                 to(size + 3)));
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, lower(ip)));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(own), to(allowAt), 0));
    for (std::size_t p = 0; p < pieces; ++p) {
        auto const [first, last] = halves.at(p);
        std::size_t const next = size + block;
        add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, lower(ip + 4)));
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(first >> 32), 0,
                     to(next)));
        add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, lower(ip)));
        add(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, static_cast<std::uint32_t>(first), 0, to(next)));
        add(BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, static_cast<std::uint32_t>(last), to(next), 0));
        add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP));
    }
    add(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    return size;
}

bool installFilter(Filter const& program, std::size_t size)
{
    sock_fprog const filter{static_cast<unsigned short>(size),
                            const_cast<sock_filter*>(program.data())}; // NOLINT: only read
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter) == 0;
}

// The filter: a write to descriptor 1 or any read from the C library's code traps (the probe tells
// which descriptors refer to standard input, which a duplicate of 0 does too), except the
// probe's own, which a build linked fully static has in the same code.
bool setFilter(Code const& code)
{
    Filter program{};
    std::size_t size = 0;
    auto const add = [&](sock_filter instruction) { program.at(size++) = instruction; };
    auto const lower = [](std::size_t offset) { return static_cast<std::uint32_t>(offset); };
    constexpr std::size_t fd = offsetof(seccomp_data, args);
    constexpr std::size_t checkCaller = 9;
    std::size_t const allowAt = checkCaller + callerChecks(code) - 1;
    auto const to = [&](std::size_t target) {
        return static_cast<std::uint8_t>(target - size - 1);
    };
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, lower(offsetof(seccomp_data, arch))));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, auditArch, 0, to(allowAt)));
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, lower(offsetof(seccomp_data, nr))));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, to(7), 0));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_writev, to(7), 0));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_read, to(checkCaller), 0));
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_readv, to(checkCaller), to(allowAt)));
    add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, lower(fd))); // the descriptor, an int
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, STDOUT_FILENO, to(checkCaller), to(allowAt)));
    return installFilter(program, addCallerChecks(program, size, code));
}

} // namespace alloc_probe

#pragma GCC visibility pop
#endif
