// Globals made before main, one of them by a call, and one destroyed after main returns.
#include <iostream>
#include <vector>

struct Greeter {
    int id;
    explicit Greeter(int number) : id(number)
    {
        std::cout << "made " << id << "\n";
    }
    ~Greeter()
    {
        std::cout << "gone " << id << "\n";
    }
};

int twice(int n)
{
    return 2 * n;
}

std::vector<int> numbers = {1, 2, 3};
int doubled = twice(21);
Greeter first(1);

int main()
{
    std::cout << numbers.size() << " " << doubled << "\n";
}
