// Smart pointers whose block ends, said by what they owned, a recursion over an array whose
// calls are named by where their pointer points, and an array changed through a pointer.
#include <iostream>
#include <memory>

int sum(const int* arr, int size)
{
    if (size == 0) {
        return 0;
    }
    return arr[0] + sum(arr + 1, size - 1);
}

void doubleFirst(int* values)
{
    values[0] = values[0] * 2;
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
    doubleFirst(nums);
}
