// Functions that return a reference and a pointer to a local of their own call.
#include <iostream>
int& biggest(int a, int b)
{
    int result = a > b ? a : b;
    return result;
}
int* where()
{
    int local = 3;
    return &local;
}
int main()
{
    int& r = biggest(3, 4);
    int* p = where();
    static_cast<void>(r); // neither is read: reading either is undefined behaviour
    static_cast<void>(p);
    std::cout << "returned\n";
}
