// UTF-8 text, a byte that is no part of UTF-8, a tab, a carriage return and a NUL.
#include "seen.h"
#include <iostream>

int main()
{
    std::cout << "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\n";
    std::cout << "bad \xff byte\tand tab\r\n";
    std::cout.write("nul\0after\n", 10);
    std::cout << "cut \xe2\x82";
    std::cout.flush();
    std::cout << "\xac rest\n";
}
