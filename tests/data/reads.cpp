// A learner's program of reads: a number until one is read, then two more, as a prompt asks,
// the last into a variable that nothing set before.
#include <iostream>
#include <limits>

int main()
{
    int n = 0;
    while (!(std::cin >> n)) {
        std::cin.clear();
        std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    int x = 5;
    int y;
    std::cout << "Two more: ";
    std::cin >> x;
    std::cin >> y;
    std::cout << n << " " << x << " " << y << "\n";
}
