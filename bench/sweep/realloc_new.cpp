// A block from new[] grown by realloc, as C code handed a C++ buffer would.
#include "seen.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main()
{
    char* text = new char[8];
    std::strcpy(text, "grown");
    std::printf("before: %s\n", text);
    std::fflush(stdout);
    char* grown = static_cast<char*>(std::realloc(text, 4096));
    std::printf("after: %s\n", grown != nullptr ? grown : "(null)");
    std::free(grown);
}
