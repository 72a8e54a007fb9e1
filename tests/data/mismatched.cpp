// Blocks released by the form of delete that their new asks for, and by the other one, which is
// undefined behaviour: explain tells each of the second kind at its release.
#include <iostream>
#include <memory>

// The compiler sees the mismatches too; the run is what is shown.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

struct alignas(64) Wide {
    char byte;
};

int main()
{
    int* many = new int[4];
    delete many; // of new[]
    int* one = new int(1);
    delete[] one; // of new
    Wide* wide = new Wide[2];
    delete wide; // of new[], aligned
    Wide* single = new Wide;
    delete[] single; // of new, aligned
    int* fine = new int(2);
    delete fine;
    int* volatile fines = new int[3]; // volatile: a pair of new and delete may be left out
    delete[] fines;
    std::unique_ptr<int[]> const owned(new int[5]);
    std::cout << "released" << std::endl;
}
