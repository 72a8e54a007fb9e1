// Makes standard output a copy of standard error, as 1>&2 would, half way through.
#include "seen.h"
#include <iostream>
#include <unistd.h>

int main()
{
    std::cout << "to the output" << std::endl;
    seen("dup2 %d", dup2(2, 1));
    std::cout << "to standard error now" << std::endl;
}
