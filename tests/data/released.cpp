// main's end, where library code runs the destructors: a unique_ptr's object's, which prints,
// and a vector's release of its buffer; before it, a loop that walks a chain of pointers to its
// end.
#include <iostream>
#include <memory>
#include <vector>

struct Counter {
    int id;
    Counter(int given) : id(given) {}
    ~Counter()
    {
        std::cout << "end " << id << "\n";
    }
};

struct Item {
    int id;
    Item* next;
};

int main()
{
    std::vector<Item> box = {{9, nullptr}, {7, nullptr}};
    box[0].next = &box[1];
    int sum = 0;
    for (Item* p = &box[0]; p != nullptr; p = p->next) {
        sum += p->id;
    }
    auto counter = std::make_unique<Counter>(sum);
    std::cout << box[0].id << "\n";
}
