// A pointer to a block's variable, which dangles once the block ends; a list of two nodes walked
// and released, its pointers compared with nullptr; and a total made from a value never set.
#include <iostream>

struct Node {
    int value;
    Node* next;
};

int main()
{
    int* p = nullptr;
    {
        int inner = 8;
        p = &inner;
        std::cout << *p << '\n';
    }
    Node* head = new Node{1, nullptr};
    head->next = new Node{2, nullptr};
    while (head != nullptr) {
        Node* next = head->next;
        delete head;
        head = next;
    }
    int total;
    total = total + 1;
    std::cout << (total > 0) << '\n';
}
