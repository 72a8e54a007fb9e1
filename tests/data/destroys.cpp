// Locals whose destructors release what they hold on the heap: a vector and a string at the
// end of a call, and a vector and a reference to its element at the end of main.
#include <iostream>
#include <string>
#include <vector>

int total(int n)
{
    std::vector<int> parts = {n, n + 1};
    std::string name = "a name long enough to live on the heap";
    return parts[0] + parts[1];
}

int main()
{
    std::vector<int> values = {total(3), 2};
    int& first = values[0];
    first = 1;
    std::cout << values[0] << '\n';
}
