// An iterator that walks a vector from its first element to one past its last, doubling each,
// a reference to an element, and a push_back that moves the elements to a larger buffer.
#include <iostream>
#include <vector>

int main()
{
    std::vector<int> values = {4, 5, 6};
    for (auto it = values.begin(); it != values.end(); ++it) {
        *it = *it * 2;
    }
    int& middle = values[1];
    middle = 50;
    values.push_back(7);
    std::cout << values.size() << '\n';
}
