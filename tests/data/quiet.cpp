// Starts another program that writes nothing.
#include <cstdlib>

int main()
{
    return std::system("true");
}
