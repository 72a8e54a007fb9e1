// Makes three blocks of its own with new, and releases each with delete; it uses no other
// part of the library, so that every allocation in its run is one of these three.
int main()
{
    int* const a = new int(1);
    int* const b = new int(2);
    int* const c = new int(3);
    int const sum = *a + *b + *c;
    delete a;
    delete b;
    delete c;
    return sum == 6 ? 0 : 1;
}
