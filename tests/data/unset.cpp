// Variables declared without a value: one set before it is read, one read before it is set,
// each set to the value its memory may well hold already, and an array set element by element.
#include <iostream>

int main()
{
    int total;
    int count;
    count = 0;
    int copy = total;
    total = 0;
    int pair[2];
    pair[0] = 4;
    pair[1] = 5;
    std::cout << count + total + copy * 0 + pair[0] + pair[1] << '\n';
}
