// A prompt, then two numbers read by std::cin, which flushes the prompt first.
// sweep-input: 12 34\n
#include "seen.h"
#include <iostream>

int main()
{
    int a = 0;
    int b = 0;
    std::cout << "Two numbers: ";
    std::cin >> a >> b;
    seen("read %d", static_cast<bool>(std::cin));
    std::cout << "sum " << a + b << '\n';
}
