#include "compiler_messages.h"

#include <cstdlib>

#include <unistd.h>

bool coloured()
{
    char const* const noColor = std::getenv("NO_COLOR");
    return isatty(STDERR_FILENO) != 0 && (noColor == nullptr || *noColor == '\0');
}

// The escapes taken out are those of ECMA-48 that a compiler's colours and links use: CSI
// (ESC [, parameters, then a final byte) and OSC (ESC ], to BEL or to ESC and a backslash), and any
// other escape of two bytes.
std::string forStandardError(std::string const& said)
{
    if (coloured()) {
        return said;
    }
    std::string plain;
    for (std::size_t i = 0; i < said.size(); ++i) {
        if (said[i] != '\x1b' || i + 1 == said.size()) {
            plain += said[i];
        } else if (said[i + 1] == '[') {
            i += 2;
            while (i < said.size() && (static_cast<unsigned char>(said[i]) < 0x40 ||
                                       static_cast<unsigned char>(said[i]) > 0x7e)) {
                ++i;
            }
        } else if (said[i + 1] == ']') {
            i += 2;
            while (i < said.size() && said[i] != '\a' &&
                   !(said[i] == '\x1b' && i + 1 < said.size() && said[i + 1] == '\\')) {
                ++i;
            }
            if (i < said.size() && said[i] == '\x1b') {
                ++i;
            }
        } else {
            ++i;
        }
    }
    return plain;
}
