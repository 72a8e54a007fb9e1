// A linked list of three nodes on the heap, each pointing to the next, taken apart from its head.
#include <iostream>

struct Node {
    int value;
    Node* next;
};

int main()
{
    Node* third = new Node{3, nullptr};
    Node* second = new Node{2, third};
    Node* head = new Node{1, second};
    std::cout << head->next->next->value << '\n';
    delete third;
    second->next = nullptr;
    delete second;
    head->next = nullptr;
    delete head;
}
