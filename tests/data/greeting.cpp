// A greeting in German, in UTF-8, then a byte that is no part of any UTF-8 character, as a
// Latin-1 file has, as this comment does: caf�. A view shows the greeting as text and
// the byte as \xe9.
#include <iostream>

int main()
{
    std::cout << "Grüße" << std::endl;
    std::cout << "caf\xe9" << std::endl;
}
