// Objects made by library code that a line of the program's called: std::make_unique and a
// vector's emplace_back, each passing its arguments on to the constructor.
#include <memory>
#include <vector>

struct Widget {
    int id;
    Widget(int given, int more) : id(given + more) {}
};

int main()
{
    int base = 7;
    auto w = std::make_unique<Widget>(base, 1);
    std::vector<Widget> all;
    all.emplace_back(base + 1, 2);
    return w->id + all[0].id;
}
