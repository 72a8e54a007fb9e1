// Smart pointers: a unique_ptr that owns a Widget alone, and two shared_ptrs that share one.
#include <iostream>
#include <memory>

struct Widget {
    int id;
};

int main()
{
    auto q = std::make_unique<Widget>(Widget{0});
    q->id = 7;
    std::shared_ptr<Widget> s = std::make_shared<Widget>(Widget{3});
    auto t = s;
    t->id = 4;
    q.reset();
    std::cout << s->id << '\n';
}
