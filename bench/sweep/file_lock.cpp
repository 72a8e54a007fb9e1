// Takes a lock on a file, and a child tries to take it too: a lock is the process's own.
#include "seen.h"
#include <cstdio>
#include <sys/file.h>
#include <sys/wait.h>

int main()
{
    int const fd = open("locked", O_RDWR | O_CREAT, 0644);
    seen("flock %d", flock(fd, LOCK_EX | LOCK_NB));
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    seen("fcntl lock %d", fcntl(fd, F_SETLK, &region));
    pid_t const child = fork();
    if (child == 0) {
        int const other = open("locked", O_RDWR);
        int const taken = flock(other, LOCK_EX | LOCK_NB);
        struct flock wanted {};
        wanted.l_type = F_WRLCK;
        wanted.l_whence = SEEK_SET;
        int const asked = fcntl(other, F_GETLK, &wanted);
        seen("child flock %d, fcntl %d, held by parent %d", taken, asked, wanted.l_type != F_UNLCK);
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    std::printf("locks tried\n");
}
