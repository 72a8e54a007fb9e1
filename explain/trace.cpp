#include "trace.h"

#include "elf_file.h"
#include "strace_log.h"
#include "symbols.h"
#include "traced_processes.h"
#include "why.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <tuple>

namespace {

// One frame, before it is resolved: its module, the symbol that the module has there, and the
// address within the module.
struct Raw {
    std::string module;
    std::string symbol;
    unsigned long address = 0;

    bool operator<(Raw const& other) const
    {
        return std::tie(address, module, symbol) <
               std::tie(other.address, other.module, other.symbol);
    }
};

// A frame of strace's, where the line is one.
std::optional<Raw> tracedRaw(std::string_view line)
{
    std::optional<harness::TracedFrame> frame = harness::tracedFrame(line);
    if (!frame) {
        return std::nullopt;
    }
    return Raw{std::move(frame->module), std::move(frame->symbol), frame->address};
}

// A frame of the probe's, `address module`, the `index`th of its stack.
Raw parseProbedFrame(std::string const& text, std::size_t index, Exported& exported)
{
    std::istringstream fields(text);
    Raw raw;
    fields >> std::hex >> raw.address >> std::ws;
    std::string written;
    std::getline(fields, written);
    raw.module = harness::unescaped(written);
    // A return address, but for the innermost, lies after the call that it returns from.
    raw.symbol = exported.at(raw.module, raw.address - (index == 0 ? 0 : 1));
    return raw;
}

// A write to standard output that failed: explain's file had no room for it, or the program's
// own failure, counted in `traced`.
void countFailed(Traced& traced, bool noRoom, std::string const& why)
{
    if (noRoom) {
        ++traced.failedWrites;
    } else if (traced.refusedWrites++ == 0) {
        traced.refusedWhy = why;
    }
}

// The call that a line of the log is, `traced`, if it is one that explain follows. A write to
// the output that failed is counted in `failed`, where that is given.
bool parseCall(std::optional<harness::TracedCall> const& traced, Call& call, Traced* failed)
{
    if (!traced || traced->time == 0) {
        return false;
    }
    call.kind = traced->write ? Call::Kind::Write : Call::Kind::Read;
    if (traced->returned < 0) {
        if (traced->write && !traced->error.empty() && failed != nullptr) {
            countFailed(*failed, traced->noRoom, traced->why);
        }
        return false; // it failed, or was cut short by the run's end
    }
    call.time = traced->time;
    call.size = static_cast<std::size_t>(traced->returned);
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
// as addr2line resolves them from the debug information. Each address is resolved once, and
// they reach addr2line on its standard input, so that no run is too long for its command line.
std::map<unsigned long, std::vector<Frame>> resolve(std::string const& program,
                                                    std::set<unsigned long> const& addresses,
                                                    std::string const& addr2line)
{
    std::map<unsigned long, std::vector<Frame>> frames;
    if (addresses.empty() || addr2line.empty()) {
        return frames;
    }
    harness::Options options;
    options.args = {"-e", program, "-f", "-i", "-C", "-a"};
    options.native = true;
    options.timeLimit = std::chrono::minutes(2);
    std::ostringstream input;
    input << std::hex;
    for (unsigned long const address : addresses) {
        input << "0x" << address << "\n";
    }
    harness::Outcome const outcome = harness::run(addr2line, input.str(), options);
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
        // A function's name and its place, in pairs: a pair cut short, or an address where a
        // place should be, is an answer out of step, as where a file's name holds a line end.
        std::string place;
        if (current == nullptr || !std::getline(lines, place) || place.rfind("0x", 0) == 0) {
            throw std::runtime_error("addr2line's answer could not be read, as where a file's "
                                     "name holds a line end");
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

// The stacks of a run before they are resolved, each once: those of the probe's report first,
// at their own indexes, then each distinct one of strace's.
class RawStacks {
  public:
    explicit RawStacks(harness::ProbeReport const& report)
    {
        Exported exported;
        for (auto const& frames : report.stacks) {
            stacks_.emplace_back();
            for (std::size_t i = 0; i < frames.size(); ++i) {
                stacks_.back().push_back(parseProbedFrame(frames[i], i, exported));
            }
        }
    }

    // The index of `stack`, added where it is new.
    long add(std::vector<Raw> stack)
    {
        auto const found = traced_.find(stack);
        if (found != traced_.end()) {
            return found->second;
        }
        auto const index = static_cast<long>(stacks_.size());
        stacks_.push_back(stack);
        traced_.emplace(std::move(stack), index);
        return index;
    }

    std::vector<std::vector<Raw>> const& all() const
    {
        return stacks_;
    }

  private:
    std::vector<std::vector<Raw>> stacks_;
    std::map<std::vector<Raw>, long> traced_;
};

// The frames of `stacks`, resolved into traced.stacks.
void resolveInto(Traced& traced, RawStacks const& unresolved, std::string const& program,
                 std::string const& addr2line)
{
    std::vector<std::vector<Raw>> const& stacks = unresolved.all();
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
    std::set<unsigned long> addresses;
    for (auto const& stack : stacks) {
        for (std::size_t i = 0; i < stack.size(); ++i) {
            if (inProgram(stack[i].module)) {
                addresses.insert(address(i, stack[i]));
            }
        }
    }
    std::map<unsigned long, std::vector<Frame>> resolved;
    try {
        resolved = resolve(program, addresses, addr2line);
    } catch (std::runtime_error const& e) {
        traced.unresolved = e.what();
    }
    std::optional<SymbolTable> table; // read where a frame needs it
    traced.stacks.clear();
    for (auto const& stack : stacks) {
        std::vector<Frame>& frames = traced.stacks.emplace_back();
        for (std::size_t i = 0; i < stack.size(); ++i) {
            auto const found =
                inProgram(stack[i].module) ? resolved.find(address(i, stack[i])) : resolved.end();
            if (found != resolved.end()) {
                frames.insert(frames.end(), found->second.begin(), found->second.end());
                // The debug information names a lambda "operator()" alone; the symbol table
                // names the function that the address is in, the outermost of its frames, whole.
                std::string symbol = stack[i].symbol;
                if (symbol.empty() && !found->second.empty() &&
                    found->second.back().function.find("operator()") != std::string::npos) {
                    if (!table) {
                        table.emplace(program, SHT_SYMTAB);
                    }
                    symbol = table->at(address(i, stack[i]));
                }
                if (lambdaIn(symbol) != std::string::npos && !found->second.empty()) {
                    frames.back().function = symbol;
                }
            } else {
                frames.push_back({stack[i].symbol, "", 0, false});
            }
        }
    }
}

std::vector<long> eventStacksOf(harness::ProbeReport const& report)
{
    std::vector<long> stacks;
    stacks.reserve(report.events.size());
    for (auto const& event : report.events) {
        stacks.push_back(event.stack);
    }
    return stacks;
}

} // namespace

bool hasDebugInformation(std::string const& program)
{
    harness::ElfFile const elf(program);
    return elf.has(".debug_info") || elf.has(".zdebug_info");
}

Traced traceOf(std::string const& logPath, harness::ProbeReport const& report,
               std::string const& program, std::string const& addr2line)
{
    Traced traced;
    RawStacks stacks(report);
    std::vector<Raw> stack; // of the call being followed
    bool following = false;
    auto const followed = [&] {
        if (following) {
            traced.calls.back().stack = stacks.add(std::move(stack));
        }
        stack.clear();
    };
    // A forked child is the program until it replaces itself by exec; another program's writes
    // to the output are part of the transcript, and nothing else of it is followed. A write is
    // output where its descriptor reaches the output. The log is read twice, a line at a time,
    // so that a long one takes no more memory than its threads.
    std::ifstream first(logPath, std::ios::binary);
    harness::TracedProcesses processes(first);
    std::ifstream log(logPath, std::ios::binary);
    harness::forEachTracedLine(log, [&](harness::TracedLine const& line) {
        if (std::optional<Raw> raw = tracedRaw(line.text)) {
            if (following) {
                stack.push_back(std::move(*raw));
            }
            return;
        }
        followed();
        harness::TracedProcesses::Seen const seen = processes.see(line);
        Call call;
        following = parseCall(seen.call, call, seen.ours ? &traced : nullptr);
        if (following && (seen.ours || call.kind == Call::Kind::Write)) {
            call.other = !seen.ours;
            call.replacement = seen.replacement;
            traced.calls.push_back(call);
        }
        following = following && seen.ours;
    });
    followed();
    traced.startedOthers = processes.startedOthers();
    traced.replacedItself = processes.replacedItself();
    traced.eventStacks = eventStacksOf(report);
    resolveInto(traced, stacks, program, addr2line);
    return traced;
}

Traced caughtOf(harness::ProbeReport const& report, std::string const& program,
                std::string const& addr2line)
{
    Traced traced;
    traced.startedOthers = report.startedOthers;
    // Every call in the report is the program's: of its own process or of a child that it
    // forked, which is the same program. Another program that it starts sends no report, since
    // the report's descriptor closes on exec.
    for (auto const& caught : report.calls) {
        if (caught.result < 0) {
            if (caught.write) {
                auto const error = static_cast<int>(-caught.result);
                countFailed(traced, error == ENOSPC || error == EDQUOT, std::strerror(error));
            }
            continue;
        }
        Call call;
        call.kind = caught.write ? Call::Kind::Write : Call::Kind::Read;
        call.size = static_cast<std::size_t>(caught.result);
        call.time = caught.time;
        call.stack = caught.stack;
        call.source = caught.source;
        call.buffering = caught.buffering;
        traced.calls.push_back(call);
    }
    traced.eventStacks = eventStacksOf(report);
    resolveInto(traced, RawStacks(report), program, addr2line);
    return traced;
}
