// Smart pointers whose block ends, said by what they owned, and a recursion over an array whose
// calls are named by where their pointer points.
#include <iostream>
#include <memory>

int sum(const int* arr, int size)
{
    if (size == 0) {
        return 0;
    }
    return arr[0] + sum(arr + 1, size - 1);
}

int main()
{
    {
        std::shared_ptr<int> shared = std::make_shared<int>(3);
        std::unique_ptr<int> owned = std::make_unique<int>(8);
        std::cout << *shared + *owned << '\n';
    }
    int nums[3] = {1, 2, 3};
    std::cout << sum(nums, 3) << '\n';
}
