#include "why.h"

#include "probe_report.h"
#include "visible.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>

namespace {

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// `function` with every template argument list taken out; an operator's own < and > stay.
std::string withoutTemplates(std::string_view function)
{
    std::string result;
    int depth = 0;
    for (std::size_t i = 0; i < function.size(); ++i) {
        if (depth == 0 && function.substr(i, 8) == "operator") {
            std::size_t end = i + 8;
            while (end < function.size() &&
                   std::string_view("<>=!+-*/%&|^~[]").find(function[end]) !=
                       std::string_view::npos) {
                ++end;
            }
            result += function.substr(i, end - i);
            i = end - 1;
        } else if (function[i] == '<') {
            ++depth;
        } else if (function[i] == '>') {
            --depth;
        } else if (depth == 0) {
            result += function[i];
        }
    }
    for (std::string_view const inner : {"__cxx11::", "__1::"}) {
        for (auto at = result.find(inner); at != std::string::npos; at = result.find(inner)) {
            result.erase(at, inner.size());
        }
    }
    return result;
}

// The file's name as the reader sees it: a control byte in it never reaches a terminal raw.
std::string baseName(std::string const& path)
{
    return harness::escaped(path.substr(path.rfind('/') + 1));
}

// The innermost frame of the program's own, named with its file and line, and the outermost one
// too, where it is another function: the call that led there.
Reason placeOf(std::vector<Frame> const& frames)
{
    Reason reason;
    auto const inner = std::find_if(frames.begin(), frames.end(), [](auto& f) { return f.own; });
    if (inner == frames.end()) {
        return reason;
    }
    // GCC's outermost function of a file's start-up stands at the file's last line, which it
    // never runs: the call that led there is the one inside it, at a global's own line.
    auto const outer =
        std::find_if(frames.rbegin(), frames.rend(),
                     [](auto& f) { return f.own && f.function.rfind("_GLOBAL__sub_I_", 0) != 0; })
            .base() -
        1;
    reason.where = baseName(inner->file) + ":" + std::to_string(inner->line) + " in " +
                   shortName(inner->function);
    reason.file = inner->file;
    reason.line = inner->line;
    if (shortName(outer->function) != shortName(inner->function)) {
        reason.callerFile = outer->file;
        reason.callerLine = outer->line;
        reason.where += ", called from " +
                        (outer->file == inner->file ? std::string() : baseName(outer->file) + ":") +
                        std::to_string(outer->line);
    }
    reason.text = lineText(inner->file, inner->line);
    return reason;
}

// The operation of the standard library that the program called: the outermost library frame
// under its own innermost frame, as "std::map insert", "std::map copy" or "std::map destroyed".
std::string operationOf(std::vector<Frame> const& frames)
{
    auto const inner = std::find_if(frames.begin(), frames.end(), [](auto& f) { return f.own; });
    if (inner == frames.begin() || inner == frames.end()) {
        return {};
    }
    std::string const function = withoutTemplates((inner - 1)->function);
    std::string const name = shortName(function);
    std::size_t const last = name.rfind("::");
    if (last == std::string::npos || name.rfind("std::", 0) != 0) {
        return {};
    }
    std::string type = name.substr(0, last);
    std::string const member = name.substr(last + 2);
    std::string const typeName = type.substr(type.rfind("::") + 2);
    if (type == "std::basic_string") {
        type = "std::string";
    }
    if (member == "~" + typeName) {
        return type + " destroyed";
    }
    if (member == typeName) {
        std::string const parameters = function.substr(function.find('('));
        bool const copy = contains(parameters, typeName + " const&") ||
                          contains(parameters, "const " + typeName + "&");
        return type + (copy ? " copy" : "");
    }
    return type + " " + member;
}

} // namespace

namespace {

// How deep `c` takes a name's brackets: +1 for an opening one, -1 for a closing one.
int nesting(char c)
{
    std::size_t const at = std::string_view("([{)]}").find(c);
    return at == std::string_view::npos ? 0 : at < 3 ? 1 : -1;
}

// Where `name` begins past its return type: after its last space outside brackets, but for the
// space of an operator's own name, as in "operator new" or "A::operator std::string".
std::size_t pastReturnType(std::string_view name)
{
    std::size_t begin = 0;
    int depth = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        depth += nesting(name[i]);
        bool const word = i == 0 || name[i - 1] == ' ' || name[i - 1] == ':';
        if (depth == 0 && word && name.substr(i, 8) == "operator" &&
            (i + 8 == name.size() || std::isalnum(static_cast<unsigned char>(name[i + 8])) == 0)) {
            break;
        }
        if (depth == 0 && name[i] == ' ') {
            begin = i + 1;
        }
    }
    return begin;
}

// The standard string's type, as the demanglers of libstdc++ and libc++ write it whole.
constexpr std::array<std::string_view, 2> strings = {
    "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >",
    "std::__1::basic_string<char, std::__1::char_traits<char>, std::__1::allocator<char> >"};

// A function's name without its return type, template arguments and parameters: the parameters
// are the last bracketed list, whatever comes before them ("decltype(auto) g", "(anonymous
// namespace)::make"), and a conversion to the standard string is named as it is written.
std::string plainName(std::string_view function)
{
    std::string whole(function);
    for (std::string_view const type : strings) {
        std::string const conversion = "operator " + std::string(type);
        for (auto at = whole.find(conversion); at != std::string::npos;
             at = whole.find(conversion)) {
            whole.replace(at + 9, type.size(), "std::string");
        }
    }
    std::string name = withoutTemplates(whole);
    std::size_t open = name.rfind(')');
    for (int depth = 0; open != std::string::npos; --open) {
        depth -= nesting(name[open]);
        if (depth == 0) {
            name.erase(open);
            break;
        }
    }
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    return name.substr(pastReturnType(name));
}

} // namespace

std::size_t lambdaIn(std::string_view function)
{
    // As GCC's demangler names it, main::{lambda()#1}::operator()(), or LLVM's,
    // main::'lambda'()::operator()().
    std::size_t const gnu = function.find("::{lambda(");
    return gnu != std::string_view::npos ? gnu : function.find("::'lambda");
}

std::string shortName(std::string_view function)
{
    // The functions that GCC and Clang write to make a file's globals, before main.
    for (std::string_view const startup :
         {"_GLOBAL__sub_I_", "__static_initialization_and_destruction", "__cxx_global_var_init"}) {
        if (function.substr(0, startup.size()) == startup) {
            return "the start-up, before main";
        }
    }
    std::size_t const lambda = lambdaIn(function);
    return lambda == std::string_view::npos
               ? plainName(function)
               : "a lambda in " + plainName(function.substr(0, lambda));
}

namespace {

// Why a write went out when no call of the program asked for it: from the buffering that the
// probe read as it was made, never guessed where it could not read it.
std::string ofBuffering(Buffering buffer, std::string_view bytes, bool terminal)
{
    bool const lineEnd = !bytes.empty() && bytes.back() == '\n';
    if (buffer.source == probe::fromCout) {
        return (buffer.buffering & probe::coutUnitbuf) != 0
                   ? "std::unitbuf: every insertion is flushed"
                   : "buffer full";
    }
    switch (buffer.source < 0 ? probe::cUnknown : buffer.buffering & probe::cBuffering) {
    case probe::cFullyBuffered:
        return "buffer full";
    case probe::cLineBuffered:
        return !lineEnd   ? "buffer full"
               : terminal ? "line end on a terminal"
                          : "line end: stdout is line-buffered";
    case probe::cUnbuffered:
        return "stdout is unbuffered: each call is written at once";
    default:
        // Unread, as where strace alone saw the write: a line end on a terminal is told as the
        // C library's default for one.
        return terminal && lineEnd ? "line end on a terminal"
                                   : "buffer full or a line end: stdout's buffering unread";
    }
}

} // namespace

Reason ofWrite(std::vector<Frame> const& frames, std::string_view bytes, bool terminal,
               Buffering buffer)
{
    Reason reason = placeOf(frames);
    if (frames.empty()) {
        return reason;
    }
    // Each cause is told by a function of the libraries by its own name, never by a part of a
    // name that a program's function may have too (a function named sendlist is no std::endl),
    // and only by the calls that the program's innermost own frame made: what lies further out
    // is what a signal handler interrupted, or what called the function that wrote.
    auto const own = std::find_if(frames.begin(), frames.end(), [](auto& f) { return f.own; });
    auto const any = [&](auto test) { return std::any_of(frames.begin(), own, test); };
    auto const named = [&](std::initializer_list<std::string_view> names) {
        return any([&](Frame const& frame) {
            return !frame.own && std::any_of(names.begin(), names.end(), [&](auto name) {
                return contains(frame.function, name);
            });
        });
    };
    // The library function that the program's own code called: the frame just inside the
    // innermost of the program's own frames.
    std::string_view const called = own != frames.end() && own != frames.begin()
                                        ? std::string_view(std::prev(own)->function)
                                        : std::string_view();
    auto const calls = [&](std::initializer_list<std::string_view> names) {
        return std::any_of(names.begin(), names.end(), [&](auto name) { return called == name; });
    };
    // A stream's sentry flushes the stream tied to it: an input stream's, as cin's, before it
    // reads; an output stream's, as cerr's, before it writes.
    auto const sentryOf = [&](std::string_view stream) {
        return any([&](Frame const& frame) {
            return contains(frame.function, stream) && contains(frame.function, "::sentry::sentry");
        });
    };
    bool const flushed = named({"std::ostream::flush()", "::flush()"}) &&
                         named({"ostream::flush()", "basic_ostream<"});
    if (named({"std::endl<", "std::__1::endl<", "_ZSt4endl"})) {
        reason.why = "std::endl";
    } else if (sentryOf("istream")) {
        reason.why = "cin's tie: the prompt is flushed before the read";
    } else if (sentryOf("ostream")) {
        reason.why = "cerr's tie: cout is flushed before cerr writes";
    } else if (any([](Frame const& f) {
                   // the C library's exit, or the destructors that it runs
                   return f.function == "exit" || f.function == "__cxa_finalize" ||
                          contains(f.function, "_IO_cleanup");
               })) {
        reason.why = "end of the run";
    } else if (calls({"write", "__write", "writev", "__writev"})) {
        reason.why = "its own write(2)";
    } else if (calls({"fflush", "_IO_fflush"})) {
        reason.why = "C's fflush";
    } else if (calls({"fclose", "_IO_fclose", "_IO_new_fclose"})) {
        reason.why = "C's fclose, which writes what its stream still held";
    } else if (named({"std::flush<", "std::__1::flush<", "(*)(std::ostream&)",
                      "(*)(std::__1::basic_ostream<"}) &&
               flushed) {
        reason.why = "std::flush";
    } else if (flushed) {
        reason.why = "std::ostream::flush";
    } else if (named({"fflush", "::sentry::~sentry"})) {
        reason.why = "std::unitbuf: every insertion is flushed";
    } else if (calls({"scanf", "__isoc99_scanf", "__isoc23_scanf", "getchar", "getc", "fgetc",
                      "fgets", "fread", "getline", "getdelim", "__getdelim", "__uflow"})) {
        // C stdio flushes its line-buffered output when it reads a terminal.
        reason.why = "C stdio's flush before a read: the prompt is written first";
    } else {
        reason.why = ofBuffering(buffer, bytes, terminal);
    }
    return reason;
}

Reason ofRead(std::vector<Frame> const& frames)
{
    return placeOf(frames);
}

Reason ofEnding(std::vector<Frame> const& frames)
{
    Reason reason = placeOf(frames);
    // How std::terminate was reached, innermost first: from a throw that nothing catches, which
    // the C++ library ends the run in without unwinding, so that the throw is still on the stack;
    // or from an exception that left a noexcept function, unwound to it.
    for (Frame const& frame : frames) {
        std::string const name = shortName(frame.function);
        if (name == "__cxa_throw" || name == "__cxa_rethrow" || name == "std::rethrow_exception") {
            reason.why = "thrown";
            break;
        }
        if (name == "__cxa_call_terminate" || name == "__clang_call_terminate") {
            reason.why = "noexcept";
            break;
        }
    }
    return reason;
}

Reason ofEvent(std::vector<Frame> const& frames)
{
    // The innermost frames are the C library's write and the probe's own, which has no debug
    // information; the standard library's allocator, or the program, comes next.
    auto const called = std::find_if(frames.begin(), frames.end(), [](Frame const& frame) {
        return frame.own || frame.function.rfind("std::", 0) == 0 ||
               frame.function.rfind("__gnu_cxx::", 0) == 0;
    });
    std::vector<Frame> const program(called, frames.end());
    Reason reason = placeOf(program);
    reason.why = operationOf(program);
    return reason;
}

std::string lineText(std::string const& file, int line)
{
    static std::map<std::string, std::vector<std::string>> files;
    auto found = files.find(file);
    if (found == files.end()) {
        std::vector<std::string> lines;
        std::ifstream in(file);
        for (std::string text; std::getline(in, text);) {
            lines.push_back(text);
        }
        found = files.emplace(file, std::move(lines)).first;
    }
    if (line < 1 || static_cast<std::size_t>(line) > found->second.size()) {
        return {};
    }
    std::string const& text = found->second[static_cast<std::size_t>(line) - 1];
    std::size_t const first = text.find_first_not_of(" \t");
    std::size_t const last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}
