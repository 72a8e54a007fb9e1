// A learner's lines: a total never set whose address alone is printed, a block that ends, a
// loop of references, and a pointer into an array.
#include <iostream>
int main()
{
    int total;
    {
        int inner = 2;
        std::cout << inner << '\n';
    }
    int values[3] = {4, 5, 6};
    for (int& v : values) {
        v = v * 2;
    }
    int* p = values;
    p = p + 1;
    std::cout << *p << ' ' << &total << '\n';
    return 0;
}
