// A file that takes the compiler minutes: a constant expression of 62,500,000,000 steps, more
// than the compiler evaluates before it gives up, for a build to be stopped in the middle.
constexpr long busy()
{
    long sum = 0;
    for (long i = 0; i < 250000; ++i) {
        for (long j = 0; j < 250000; ++j) {
            sum += (i ^ j) % 7;
        }
    }
    return sum;
}
static_assert(busy() > 0);

int main() {}
