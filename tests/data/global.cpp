// A global container, which the C++ runtime destroys after the probe has counted its totals:
// its releases come after them.
#include <iostream>
#include <map>
#include <string>

std::map<std::string, int> table;

int main()
{
    table[std::string(40, 'k')] = 1;
    std::cout << table.size() << std::endl;
}
