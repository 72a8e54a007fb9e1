// An object given by value to a call whose type prints its copy and its end: the copy that the
// call gets is its caller's to end, once the statement that called it ends; a temporary that a
// reference keeps alive ends with it.
#include <iostream>

struct Box {
    int w;
    Box(int given) : w(given) {}
    Box(Box const& other) : w(other.w)
    {
        std::cout << "copy " << w << "\n";
    }
    ~Box()
    {
        std::cout << "drop " << w << "\n";
    }
};

int area(Box b)
{
    b.w = b.w * 2;
    return b.w;
}

int main()
{
    Box a(7);
    int r = area(a);
    std::cout << r << "\n";
    Box const& kept = Box(5);
    std::cout << kept.w << "\n";
}
