// Iterators of a map, a vector, a list, a deque and an unordered map, from the first element to
// one past the last; the map made from a list, whose temporaries the compiler cleans up at
// main's closing brace.
#include <deque>
#include <iostream>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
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
    std::list<int> numbers = {1, 2, 3};
    auto node = numbers.begin();
    ++node;
    node = numbers.end();
    std::deque<int> queue = {4, 5};
    auto front = queue.begin();
    ++front;
    std::unordered_map<std::string, int> ages = {{"Ann", 30}};
    auto found = ages.find("Ann");
    found = ages.end();
    std::cout << (entry == m.end()) << (it == v.end()) << (node == numbers.end()) << *front
              << (found == ages.end()) << '\n';
}
