// A program of a learner's own, for explain --compare: a table listed twice, through a function
// that takes it by value, so that each listing walks a copy of its own.
#include <iostream>
#include <map>
#include <string>

void list(std::map<std::string, int> table)
{
    for (auto const& [key, value] : table) {
        std::cout << key << " " << value << "\n";
    }
    std::cout << std::endl;
}

int main()
{
    std::map<std::string, int> const m = {{"a", 1}, {"b", 2}};
    list(m);
    list(m);
}
