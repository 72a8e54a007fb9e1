// writev of three pieces to standard output, which is one call and no write(2).
#include "seen.h"
#include <cstdio>
#include <sys/uio.h>

int main()
{
    char one[] = "first piece, ";
    char two[] = "second piece, ";
    char three[] = "third piece\n";
    iovec pieces[] = {{one, sizeof one - 1}, {two, sizeof two - 1}, {three, sizeof three - 1}};
    seen("writev %zd", writev(1, pieces, 3));
    std::printf("then printf\n");
}
