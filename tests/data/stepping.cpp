// What --steps says of a program of one's own: a loop variable that hides an outer one of its
// name, a reference to an element of a vector, a pointer, and a class passed by value.
#include <iostream>
#include <vector>

struct Point {
    int x;
    int y;
};

int flattened(Point point) // a copy of the caller's
{
    point.x += point.y;
    return point.x;
}

int main()
{
    int i = 10;
    for (int i = 0; i < 2; ++i) {
        std::cout << i << '\n';
    }
    std::vector<int> v = {1, 2, 3};
    int& second = v[1];
    second = 20;
    int* pointer = &i;
    *pointer = 11;
    Point const corner{3, 4};
    std::cout << flattened(corner) << ' ' << corner.x << ' ' << v[1] << ' ' << i << '\n';
}
