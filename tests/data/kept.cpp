// Three blocks allocated in a loop and kept, then released in another: each pass's own.
#include <iostream>

int main()
{
    int* blocks[3] = {};
    for (int i = 0; i < 3; ++i) {
        blocks[i] = new int(i);
    }
    for (int* block : blocks) {
        delete block;
    }
    std::cout << "done\n";
}
