// Structured bindings: by value, whose names are the parts of a copy that the line makes, and by
// reference, whose names refer to the parts of the pair itself.
#include <iostream>
#include <string>
#include <utility>

int main()
{
    std::pair<std::string, int> pr = {"bob", 4};
    auto [name, age] = pr;
    auto& [rname, rage] = pr;
    age = 5;
    rage = 6;
    std::cout << name << age << rname << rage << pr.second << '\n';
}
