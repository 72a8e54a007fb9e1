// What a sweep program sees, appended line by line to the file that SWEEP_SEEN names: a line
// "start" as each program image begins, then what the program itself chooses to report. The
// file is opened and closed for each line, so that the program holds no descriptor of its own
// for it, and appended to, so that the lines of a forked child land whole.
#pragma once

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

inline void seen(char const* format, ...)
{
    char const* path = std::getenv("SWEEP_SEEN");
    if (path == nullptr) {
        return;
    }
    char line[4096];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(line, sizeof line - 1, format, arguments);
    va_end(arguments);
    if (length < 0) {
        return;
    }
    if (length > static_cast<int>(sizeof line) - 2) {
        length = static_cast<int>(sizeof line) - 2;
    }
    line[length++] = '\n';
    int const saved = errno;
    int const fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ssize_t const written = write(fd, line, static_cast<size_t>(length));
        (void)written;
        close(fd);
    }
    errno = saved;
}

// One descriptor as the program sees it: closed, or its kind, whether it is a terminal, its
// access mode and status flags, and whether it closes on exec.
inline void seen_fd(int fd)
{
    int const fd_flags = fcntl(fd, F_GETFD);
    if (fd_flags < 0) {
        seen("fd %d: closed (%s)", fd, std::strerror(errno));
        return;
    }
    struct stat status {};
    fstat(fd, &status);
    char const* kind = S_ISREG(status.st_mode)    ? "file"
                       : S_ISFIFO(status.st_mode) ? "pipe"
                       : S_ISCHR(status.st_mode)  ? "character device"
                       : S_ISSOCK(status.st_mode) ? "socket"
                       : S_ISDIR(status.st_mode)  ? "directory"
                                                  : "other";
    int const flags = fcntl(fd, F_GETFL);
    int const mode = flags & O_ACCMODE;
    seen("fd %d: %s, isatty %d, %s%s%s%s", fd, kind, isatty(fd),
         mode == O_RDONLY   ? "read"
         : mode == O_WRONLY ? "write"
                            : "read-write",
         (flags & O_APPEND) != 0 ? ", append" : "",
         (flags & O_NONBLOCK) != 0 ? ", nonblocking" : "",
         (fd_flags & FD_CLOEXEC) != 0 ? ", close on exec" : "");
}

namespace sweep_detail {
struct Start {
    Start()
    {
        seen("start");
    }
};
inline Start const start;
} // namespace sweep_detail
