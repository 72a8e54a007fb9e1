// Iterators of a map and a vector, from the first element to one past the last; the map made
// from a list, whose temporaries the compiler cleans up at main's closing brace.
#include <iostream>
#include <map>
#include <string>
#include <vector>

int main()
{
    std::map<std::string, int> m = {{"Alpha", 1}, {"Beta", 2}};
    auto entry = m.begin();
    entry = m.end();
    std::vector<int> v = {1, 2, 3};
    auto it = v.begin();
    ++it;
    it = v.end();
    std::cout << (entry == m.end()) << (it == v.end()) << '\n';
}
