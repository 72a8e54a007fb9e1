// Replaces itself with another program once it has allocated, never writing again: what it
// allocated before is its own, and reported.
#include <iostream>
#include <unistd.h>

int main()
{
    std::cout << "before" << std::endl;
    static_cast<void>(new int(1));
    static_cast<void>(new int(2));
    execl("/bin/true", "true", static_cast<char*>(nullptr));
    return 1;
}
