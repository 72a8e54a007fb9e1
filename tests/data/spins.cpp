// A program of a learner's own, for explain: a loop that forgot to count, and writes nothing.
int main()
{
    long sum = 0;
    int i = 0;
    while (i < 10) {
        sum += i;
    }
    return static_cast<int>(sum % 2);
}
