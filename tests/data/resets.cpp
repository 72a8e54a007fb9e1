// A unique_ptr that owns an object whose constructor and destructor are the program's own, and
// its reset, which destroys the object in a call of its own.
#include <iostream>
#include <memory>
#include <string>

struct Named {
    std::string name;
    explicit Named(std::string given) : name(given)
    {
        std::cout << "made " << name << '\n';
    }
    ~Named()
    {
        std::cout << "ended " << name << '\n';
    }
};

int main()
{
    auto owner = std::make_unique<Named>("first");
    owner->name = "renamed";
    owner.reset();
    std::cout << "done\n";
}
