#include "visible.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace harness {

namespace {

void appendEscaped(std::string& shown, char c)
{
    auto const byte = static_cast<unsigned char>(c);
    shown += "\\x";
    shown += "0123456789abcdef"[byte / 16];
    shown += "0123456789abcdef"[byte % 16];
}

// Whether a character of `length` bytes at the start of `bytes` is a control character of
// Unicode's C1 range, U+0080 to U+009F, which no view shows as it is either.
bool c1Control(std::string_view bytes, std::size_t length)
{
    return length == 2 && static_cast<unsigned char>(bytes[0]) == 0xc2 &&
           static_cast<unsigned char>(bytes[1]) < 0xa0;
}

// The bytes shown: a valid UTF-8 character as it is, but for a control one; each other byte
// outside ASCII, and each control byte but a tab and a line end, as \xNN; where `inLine`, a tab
// as \t, a backslash as \\ and a line end as `lineEnd`, else those as they are.
std::string shownAs(std::string_view bytes, bool inLine, char const* lineEnd)
{
    std::string shown;
    for (std::size_t i = 0; i < bytes.size();) {
        char const c = bytes[i];
        auto const byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            std::size_t const length = utf8Length(bytes.substr(i));
            if (length > 0 && !c1Control(bytes.substr(i), length)) {
                shown.append(bytes.substr(i, length));
                i += length;
                continue;
            }
            appendEscaped(shown, c);
        } else if (inLine && c == '\n') {
            shown += lineEnd;
        } else if (inLine && c == '\t') {
            shown += "\\t";
        } else if (inLine && c == '\\') {
            shown += "\\\\";
        } else if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7f) {
            appendEscaped(shown, c);
        } else {
            shown += c;
        }
        ++i;
    }
    return shown;
}

} // namespace

std::size_t utf8Length(std::string_view bytes)
{
    if (bytes.empty()) {
        return 0;
    }
    auto const at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char const lead = at(0);
    // The bytes that follow the lead, and the range of the first of them, which rules out an
    // overlong form, a surrogate and a code point above U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (bytes.size() < length || at(1) < low || at(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (at(i) < 0x80 || at(i) > 0xbf) {
            return 0;
        }
    }
    return length;
}

std::string visible(std::string_view bytes)
{
    return shownAs(bytes, true, "$\n");
}

std::string escaped(std::string_view bytes)
{
    return shownAs(bytes, true, "\\n");
}

std::string printable(std::string_view bytes)
{
    return shownAs(bytes, false, "\n");
}

std::string validUtf8(std::string_view bytes)
{
    std::string valid;
    for (std::size_t i = 0; i < bytes.size();) {
        auto const byte = static_cast<unsigned char>(bytes[i]);
        std::size_t const length = byte < 0x80 ? 1 : utf8Length(bytes.substr(i));
        if (length == 0) {
            appendEscaped(valid, bytes[i]);
            ++i;
        } else {
            valid.append(bytes.substr(i, length));
            i += length;
        }
    }
    return valid;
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
