#include "visible.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace harness {

std::string visible(std::string_view bytes)
{
    std::string shown;
    for (char const c : bytes) {
        auto const byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "$\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\\') {
            shown += "\\\\";
        } else if (byte < 0x20 || byte >= 0x7f) {
            shown += "\\x";
            shown += "0123456789abcdef"[byte / 16];
            shown += "0123456789abcdef"[byte % 16];
        } else {
            shown += c;
        }
    }
    return shown;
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
