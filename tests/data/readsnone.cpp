// A program of one's own that reads nothing, though explain gives it its standard input.
#include <cstdio>

int main()
{
    std::puts("not a byte read");
}
