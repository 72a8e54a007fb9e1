// A program that seeks its standard input: it reads the first line, goes back to the start and
// reads it again, as only a file lets it.
#include <cstdio>

int main()
{
    char first[64] = {};
    char again[64] = {};
    if (std::fgets(first, sizeof first, stdin) == nullptr) {
        std::fputs("seeks: no first line\n", stderr);
        return 1;
    }
    if (std::fseek(stdin, 0, SEEK_SET) != 0) {
        std::perror("seeks: cannot seek standard input");
        return 2;
    }
    if (std::fgets(again, sizeof again, stdin) == nullptr) {
        std::fputs("seeks: no line after the seek\n", stderr);
        return 1;
    }
    std::printf("first: %sagain: %s", first, again);
}
