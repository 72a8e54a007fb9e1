#include "trace.h"

#include <cstdlib>
#include <cxxabi.h>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace {

// One frame, before it is resolved: its module, the symbol that the module has there, and the
// address within the module.
struct Raw {
    std::string module;
    std::string symbol;
    unsigned long address = 0;
};

// A frame of strace's: ` > /path/module(symbol+0xoffset) [0xaddress]`.
bool parseTracedFrame(std::string_view line, Raw& raw)
{
    std::size_t const open = line.find('(');
    std::size_t const bracket = line.rfind(" [0x");
    if (line.rfind(" > ", 0) != 0 || open == std::string_view::npos ||
        bracket == std::string_view::npos || bracket < open) {
        return false;
    }
    raw.module = std::string(line.substr(3, open - 3));
    std::string_view const symbol = line.substr(open + 1, bracket - open - 2); // up to its ')'
    raw.symbol = std::string(symbol.substr(0, symbol.rfind("+0x")));
    raw.address = std::stoul(std::string(line.substr(bracket + 4)), nullptr, 16);
    return true;
}

// A frame of the probe's: `address symbol module`, the symbol mangled.
Raw parseProbedFrame(std::string const& text)
{
    std::istringstream fields(text);
    Raw raw;
    std::string symbol;
    fields >> std::hex >> raw.address >> symbol >> std::ws;
    std::getline(fields, raw.module);
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> const demangled(
        abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status), &std::free);
    raw.symbol = status == 0 && demangled ? demangled.get() : symbol == "-" ? "" : symbol;
    return raw;
}

// The call that a line of the log begins, if it is one that explain follows:
// `1766563200.123456789 write(1, ""..., 41) = 41`. A write to standard output that failed is
// counted in `failed`.
bool parseCall(std::string_view line, Call& call, std::size_t& failed)
{
    std::size_t const space = line.find(' ');
    std::size_t const result = line.rfind(" = ");
    if (space == std::string_view::npos || result == std::string_view::npos) {
        return false;
    }
    std::string_view const name = line.substr(space + 1);
    if (name.rfind("write(1,", 0) == 0 || name.rfind("writev(1,", 0) == 0) {
        call.kind = Call::Kind::Write;
    } else if (name.rfind("read(0,", 0) == 0) {
        call.kind = Call::Kind::Read;
    } else {
        return false;
    }
    std::string_view const value = line.substr(result + 3);
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) {
        if (call.kind == Call::Kind::Write && value.rfind("-1 ", 0) == 0) {
            ++failed;
        }
        return false; // it failed, or was cut short by the run's end
    }
    std::string const stamp(line.substr(0, space));
    std::size_t const point = stamp.find('.');
    call.time = std::stoll(stamp.substr(0, point)) * 1000000000LL +
                (point == std::string::npos ? 0 : std::stoll(stamp.substr(point + 1)));
    call.size = std::stoul(std::string(value));
    return true;
}

// The thread or process that a call of the log started, or 0 where it started none.
long startedBy(std::string_view line)
{
    std::string_view const call = line.substr(line.find(' ') + 1);
    std::size_t const result = line.rfind(" = ");
    bool const starts = call.rfind("clone(", 0) == 0 || call.rfind("clone3(", 0) == 0 ||
                        call.rfind("fork(", 0) == 0 || call.rfind("vfork(", 0) == 0;
    if (!starts || result == std::string_view::npos) {
        return 0;
    }
    std::string_view const value = line.substr(result + 3);
    return value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos
               ? 0
               : std::stol(std::string(value));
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
    if (addresses.empty() || addr2line.empty()) {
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
            throw std::runtime_error("addr2line gave a line of its own");
        }
        // Without debug information addr2line names at most the file, from the symbol table,
        // as "file.cpp:?"; such a frame has no line to show.
        Frame frame;
        frame.function = line;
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

std::string canonical(std::string const& path)
{
    std::error_code ignored;
    std::filesystem::path const resolved = std::filesystem::weakly_canonical(path, ignored);
    return resolved.empty() ? path : resolved.string();
}

} // namespace

Traced traceOf(std::string const& log, std::vector<harness::ProbeEvent> const& events,
               std::string const& program, std::string const& addr2line)
{
    Traced traced;
    std::vector<std::vector<Raw>> stacks; // of the calls, then of the events
    bool following = false;
    // The program's threads: the first that the log names, and every one that they made. A
    // process that they started is another program: its writes to standard output are part of
    // the transcript, and nothing else of it is followed.
    std::set<long> own;
    std::size_t othersFailed = 0;
    for (harness::TracedLine const& line : harness::tracedLines(log)) {
        Raw raw;
        if (parseTracedFrame(line.text, raw)) {
            if (following) {
                stacks.back().push_back(raw);
            }
            continue;
        }
        if (own.empty()) {
            own.insert(line.thread);
        }
        bool const ours = own.count(line.thread) != 0;
        if (long const started = startedBy(line.text); started > 0 && ours) {
            if (line.text.find("CLONE_THREAD") != std::string::npos) {
                own.insert(started);
            } else {
                traced.startedOthers = true;
            }
        }
        Call call;
        following = parseCall(line.text, call, ours ? traced.failedWrites : othersFailed);
        if (following && (ours || call.kind == Call::Kind::Write)) {
            call.other = !ours;
            traced.calls.push_back(call);
            stacks.emplace_back();
        }
        following = following && ours;
    }
    for (auto const& event : events) {
        stacks.emplace_back();
        for (auto const& frame : event.frames) {
            stacks.back().push_back(parseProbedFrame(frame));
        }
    }

    // The program's own frames are resolved from its debug information; the return address of
    // each but the innermost, less one, lies in the call that it returns from.
    std::string const self = canonical(program);
    std::map<std::string, bool> isProgram; // each module is compared once
    auto const inProgram = [&](std::string const& module) {
        auto found = isProgram.find(module);
        if (found == isProgram.end()) {
            found = isProgram.emplace(module, canonical(module) == self).first;
        }
        return found->second;
    };
    auto const address = [](std::size_t i, Raw const& raw) {
        return raw.address - (i == 0 ? 0 : 1);
    };
    std::vector<unsigned long> addresses;
    for (auto const& stack : stacks) {
        for (std::size_t i = 0; i < stack.size(); ++i) {
            if (inProgram(stack[i].module)) {
                addresses.push_back(address(i, stack[i]));
            }
        }
    }
    std::map<unsigned long, std::vector<Frame>> resolved;
    try {
        resolved = resolve(program, addresses, addr2line);
    } catch (std::runtime_error const& e) {
        traced.unresolved = e.what();
    }
    std::vector<std::vector<Frame>> frames;
    for (auto const& stack : stacks) {
        frames.emplace_back();
        for (std::size_t i = 0; i < stack.size(); ++i) {
            auto const found =
                inProgram(stack[i].module) ? resolved.find(address(i, stack[i])) : resolved.end();
            if (found != resolved.end()) {
                frames.back().insert(frames.back().end(), found->second.begin(),
                                     found->second.end());
                // The debug information names a lambda "operator()" alone; the symbol table
                // names the function that the address is in, the outermost of its frames, whole.
                if (stack[i].symbol.find("::{lambda(") != std::string::npos &&
                    !found->second.empty()) {
                    frames.back().back().function = stack[i].symbol;
                }
            } else {
                frames.back().push_back({stack[i].symbol, "", 0, false});
            }
        }
    }
    for (std::size_t c = 0; c < traced.calls.size(); ++c) {
        traced.calls[c].frames = std::move(frames[c]);
    }
    traced.eventFrames.assign(
        std::make_move_iterator(frames.begin() + static_cast<long>(traced.calls.size())),
        std::make_move_iterator(frames.end()));
    return traced;
}
