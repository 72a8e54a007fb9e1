// Objects made by a constructor and ended by a destructor that prints: a call's object, whose
// brace runs the destructor before the call returns, and main's, whose destructor runs after
// main's last line; a loop whose last pass ends it.
#include <iostream>

struct Point {
    int x;
    int y;
    Point(int a, int b) : x(a), y(b) {}
    ~Point()
    {
        std::cout << "bye " << x << "\n";
    }
};

int make(int n)
{
    Point q(n, 0);
    return q.x * 2;
}

int main()
{
    Point p(1, 2);
    int r = make(3);
    for (int i = 0; i < 2; ++i) {
        std::cout << i << "\n";
    }
    std::cout << r << "\n";
}
