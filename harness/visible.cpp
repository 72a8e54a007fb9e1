#include "visible.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace harness {

namespace {

// Appends a byte as it shows: a tab as \t, a backslash as \\, other control and non-ASCII bytes
// as \xNN, and the rest as they are.
void appendShown(std::string& shown, char c)
{
    auto const byte = static_cast<unsigned char>(c);
    if (c == '\t') {
        shown += "\\t";
    } else if (c == '\\') {
        shown += "\\\\";
    } else if (unprintable(c)) {
        shown += "\\x";
        shown += "0123456789abcdef"[byte / 16];
        shown += "0123456789abcdef"[byte % 16];
    } else {
        shown += c;
    }
}

// The bytes shown one by one, a line end as `lineEnd`.
std::string shownAs(std::string_view bytes, char const* lineEnd)
{
    std::string shown;
    for (char const c : bytes) {
        if (c == '\n') {
            shown += lineEnd;
        } else {
            appendShown(shown, c);
        }
    }
    return shown;
}

} // namespace

bool unprintable(char c)
{
    auto const byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t' && c != '\n') || byte >= 0x7f;
}

std::string visible(std::string_view bytes)
{
    return shownAs(bytes, "$\n");
}

std::string escaped(std::string_view bytes)
{
    return shownAs(bytes, "\\n");
}

std::string readFile(std::string const& path, std::size_t atMost)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    if (atMost == 0) {
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    std::string bytes(atMost, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(atMost));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

} // namespace harness
