// A list of three nodes built and changed through the first node's pointer alone, two and
// three pointers deep, then released from its far end.
#include <iostream>

struct Node {
    int value;
    Node* next;
};

int main()
{
    Node* head = new Node{1, nullptr};
    head->next = new Node{2, nullptr};
    head->next->next = new Node{3, nullptr};
    head->next->value = 20;
    head->next->next->value = 30;
    std::cout << head->next->next->value << "\n";
    delete head->next->next;
    delete head->next;
    delete head;
}
