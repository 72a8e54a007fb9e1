// One write of exactly 1 MiB.
#include "seen.h"
#include <string>
#include <unistd.h>

int main()
{
    std::string text;
    // Each piece is 64 bytes, so 16,384 of them make exactly 1 MiB, ending in a newline.
    while (text.size() < (1u << 20)) {
        text += "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde\n";
    }
    text.resize(1u << 20);
    ssize_t const written = write(1, text.data(), text.size());
    seen("wrote %zd", written);
}
