// Does one thing to its standard output, named by its argument, between lines written as usual,
// and says on standard error what its calls returned: reopens it by freopen with no name
// (freopen), writes at an offset (pwrite), asks its offset (lseek), writes from a forked child
// (fork), or writes through a duplicate (dup). Each then allocates a block once "before" has
// reached the output, and releases it after "after".
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void said(char const* call, long returned, int error)
{
    std::fprintf(stderr, "%s %ld %s\n", call, returned, error == 0 ? "" : std::strerror(error));
}

// Writes `text` through `fd`, and says what the write returned.
void writeThrough(char const* call, int fd, char const* text)
{
    long const wrote = fd < 0 ? -1 : static_cast<long>(write(fd, text, std::strlen(text)));
    said(call, wrote, wrote < 0 ? errno : 0);
}

void tail(char const* who)
{
    std::printf("before\n");
    std::fflush(stdout);
    auto const block = std::make_unique<int>(6);
    std::printf("after %s %d\n", who, *block);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    std::string const way = argc > 1 ? argv[1] : "";
    std::printf("first\n");
    std::fflush(stdout);
    if (way == "freopen") {
        bool const reopened = std::freopen(nullptr, "wb", stdout) != nullptr;
        said("freopen", reopened ? 0 : -1, reopened ? 0 : errno);
    } else if (way == "pwrite") {
        long const put = static_cast<long>(pwrite(1, "again\n", 6, 0));
        said("pwrite", put, put < 0 ? errno : 0);
    } else if (way == "lseek") {
        long const at = static_cast<long>(lseek(1, 0, SEEK_CUR));
        said("lseek", at, at < 0 ? errno : 0);
    } else if (way == "fork") {
        pid_t const child = fork();
        if (child == 0) {
            tail("child");
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        said("child", WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
        std::printf("parent\n");
        return 0;
    } else if (way == "dup") {
        int const copy = dup(1);
        writeThrough("dup", copy, "copied\n");
        if (copy >= 0) {
            close(copy);
        }
    } else if (way == "open") {
        int const opened = open("/dev/stdout", O_WRONLY);
        writeThrough("open", opened, "opened\n");
        if (opened >= 0) {
            close(opened);
        }
    } else {
        std::fprintf(stderr, "outputs: no way %s\n", way.c_str());
        return 2;
    }
    tail("program");
}
