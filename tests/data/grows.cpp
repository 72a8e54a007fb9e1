// A reference and a pointer to a vector's element, which a push_back that moves the elements
// to a larger buffer leaves pointing at the old one, released.
#include <iostream>
#include <vector>

int main()
{
    std::vector<int> v = {10};
    int& first = v[0];
    int* p = &v[0];
    v.push_back(20);
    v.push_back(30);
    std::cout << v.size() << '\n';
}
