// A string moved into a parameter: the parameter takes its text, and the caller's is left empty.
#include <iostream>
#include <string>
#include <utility>

void keep(std::string text)
{
    std::cout << text << '\n';
}

int main()
{
    std::string word = "moved here";
    keep(std::move(word));
    std::cout << word.size() << '\n';
}
