#include "abilities.h"

#include "harness.h"
#include "machine.h"
#include "wiring.h"

#include <fstream>

#include <sys/personality.h>

namespace {

// Why no stack is resolved where addr2line is missing.
std::string noAddr2line()
{
    std::string const name = harness::addr2lineName();
    // A cross binutils' tools are named for its machine: aarch64-linux-gnu-addr2line comes in
    // binutils-aarch64-linux-gnu.
    std::string const machine = name.substr(0, name.rfind("addr2line"));
    std::string const package =
        machine.empty() ? "binutils" : "binutils-" + machine.substr(0, machine.size() - 1);
    return name + " is not on the PATH (Debian package " + package + ")";
}

// Whether the programs that explain starts get addresses of their own, as the probe needs to
// tell the C library's calls from those of a program that the program starts.
bool randomised()
{
    if ((personality(0xffffffff) & ADDR_NO_RANDOMIZE) != 0) {
        return false;
    }
    std::ifstream setting("/proc/sys/kernel/randomize_va_space");
    char value = '0';
    return static_cast<bool>(setting >> value) && value != '0';
}

} // namespace

Abilities abilitiesHere()
{
    Abilities here;
    here.emulated = harness::emulated();
    here.randomised = randomised();
    here.strace = !harness::onPath("strace").empty();
    here.addr2line = harness::onPath(harness::addr2lineName());
    if (here.addr2line.empty()) {
        here.noAddr2line = noAddr2line();
    }
    return here;
}
