// Variables declared without a value: one set before it is read, one read before it is set,
// each set to the value its memory may well hold already.
#include <iostream>

int main()
{
    int total;
    int count;
    count = 0;
    int copy = total;
    total = 0;
    std::cout << count + total + copy * 0 << '\n';
}
