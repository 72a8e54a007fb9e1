// A program of a learner's own, for explain: a vector grows one element at a time, and each
// time it is full it moves to a block twice as large.
#include <iostream>
#include <vector>

int main(int argc, char* /*argv*/[])
{
    std::vector<int> v;
    for (int i = 0; i < 5; ++i) {
        v.push_back(i);
    }
    std::cout << v.size() << " elements, " << argc - 1 << " arguments" << std::endl;
}
