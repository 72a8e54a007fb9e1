// Needs C++20: consteval.
consteval int one()
{
    return 1;
}

int main()
{
    return one() - 1;
}
