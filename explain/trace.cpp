#include "trace.h"

#include "harness.h"

#include <map>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace {

// One frame as strace gives it: ` > /path/module(symbol+0xoffset) [0xaddress]`, the address
// relative to the module.
struct Raw {
    std::string module;
    std::string symbol;
    unsigned long address = 0;
};

bool parseFrame(std::string_view line, Raw& raw)
{
    std::size_t const open = line.find('(');
    std::size_t const bracket = line.rfind(" [0x");
    if (line.rfind(" > ", 0) != 0 || open == std::string_view::npos ||
        bracket == std::string_view::npos || bracket < open) {
        return false;
    }
    raw.module = std::string(line.substr(3, open - 3));
    std::string_view symbol = line.substr(open + 1, bracket - open - 2); // up to its ')'
    std::size_t const plus = symbol.rfind("+0x");
    raw.symbol = std::string(symbol.substr(0, plus));
    raw.address = std::stoul(std::string(line.substr(bracket + 4)), nullptr, 16);
    return true;
}

// The call that a line of the log begins, if it is one that explain follows.
bool parseCall(std::string_view line, Call& call)
{
    std::size_t const result = line.rfind(" = ");
    if (result == std::string_view::npos) {
        return false;
    }
    std::string_view const value = line.substr(result + 3);
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) {
        return false; // it failed, or was cut short by the run's end
    }
    if (line.rfind("write(1,", 0) == 0 || line.rfind("writev(1,", 0) == 0) {
        call.kind = Call::Kind::Write;
    } else if (line.rfind("write(3,", 0) == 0) {
        call.kind = Call::Kind::Report;
    } else if (line.rfind("read(0,", 0) == 0) {
        call.kind = Call::Kind::Read;
    } else {
        return false;
    }
    call.size = std::stoul(std::string(value));
    return true;
}

// Whether a resolved frame is of the program's own source: one with a source file outside the
// system's folders, in a function outside the standard library.
bool ownFrame(Frame const& frame)
{
    return !frame.file.empty() && frame.file.rfind("/usr/", 0) != 0 &&
           frame.function.rfind("std::", 0) != 0 && frame.function.rfind("__gnu_cxx::", 0) != 0;
}

// The frames at each of `addresses` of `program`, its inlined calls included, innermost first,
// as addr2line resolves them from the debug information.
std::map<unsigned long, std::vector<Frame>> resolve(std::string const& program,
                                                    std::vector<unsigned long> const& addresses,
                                                    std::string const& addr2line)
{
    std::map<unsigned long, std::vector<Frame>> frames;
    if (addresses.empty()) {
        return frames;
    }
    harness::Options options;
    options.args = {"-e", program, "-f", "-i", "-C", "-a"};
    for (unsigned long const address : addresses) {
        std::ostringstream hex;
        hex << std::hex << "0x" << address;
        options.args.push_back(hex.str());
    }
    harness::Outcome const outcome = harness::run(addr2line, "", options);
    if (outcome.exitCode != 0 || outcome.signal != 0) {
        throw std::runtime_error(outcome.signal != 0 ? "addr2line was ended by a signal"
                                                     : "addr2line failed");
    }
    std::istringstream lines(outcome.out);
    std::string line;
    std::vector<Frame>* current = nullptr;
    while (std::getline(lines, line)) {
        if (line.rfind("0x", 0) == 0) {
            current = &frames[std::stoul(line, nullptr, 16)];
            continue;
        }
        std::string place;
        if (current == nullptr || !std::getline(lines, place)) {
            throw std::runtime_error("addr2line gave a line of its own: " + line);
        }
        Frame frame;
        frame.function = line;
        // Without debug information addr2line names at most the file, from the symbol table,
        // as "file.cpp:?"; such a frame has no line to show.
        std::size_t const colon = place.rfind(':');
        int const number = colon == std::string::npos ? 0 : std::atoi(place.c_str() + colon + 1);
        if (number > 0) {
            frame.file = place.substr(0, colon);
            frame.line = number;
        }
        frame.own = ownFrame(frame);
        current->push_back(frame);
    }
    return frames;
}

} // namespace

Traced callsOf(std::string const& log, std::string const& program, std::string const& addr2line)
{
    Traced traced;
    std::vector<Call> calls;
    std::vector<std::vector<Raw>> stacks;
    bool following = false;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        Raw raw;
        if (parseFrame(line, raw)) {
            if (following) {
                stacks.back().push_back(raw);
            }
            continue;
        }
        Call call;
        following = parseCall(line, call);
        if (following) {
            calls.push_back(call);
            stacks.emplace_back();
        }
    }

    // The program's own frames are resolved from its debug information; the return address of
    // each but the innermost, less one, lies in the call that it returns from.
    std::vector<unsigned long> addresses;
    for (auto const& stack : stacks) {
        for (std::size_t i = 0; i < stack.size(); ++i) {
            if (stack[i].module == program && !addr2line.empty()) {
                addresses.push_back(stack[i].address - (i == 0 ? 0 : 1));
            }
        }
    }
    std::map<unsigned long, std::vector<Frame>> resolved;
    try {
        resolved = resolve(program, addresses, addr2line);
    } catch (std::runtime_error const& e) {
        traced.unresolved = e.what();
    }
    for (std::size_t c = 0; c < calls.size(); ++c) {
        auto const& stack = stacks[c];
        for (std::size_t i = 0; i < stack.size(); ++i) {
            auto const found = stack[i].module == program
                                   ? resolved.find(stack[i].address - (i == 0 ? 0 : 1))
                                   : resolved.end();
            if (found != resolved.end()) {
                calls[c].frames.insert(calls[c].frames.end(), found->second.begin(),
                                       found->second.end());
            } else {
                calls[c].frames.push_back({stack[i].symbol, "", 0, false});
            }
        }
    }
    traced.calls = std::move(calls);
    return traced;
}
