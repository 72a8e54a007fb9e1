// Reads a little of its standard input in the way that its argument names, and says what it got:
// read (the default) of descriptor 0 itself; dup, of a duplicate of it; dup2, of one at 5;
// fdopen, a byte at a time from an unbuffered FILE of a duplicate; recv, of a socket by recv(2);
// reopened, of a descriptor 0 closed and opened anew on /dev/null; another, through a program
// that it starts; none, not at all. A later reader of the same input gets the rest.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::string readFrom(int fd)
{
    char bytes[3] = {};
    ssize_t const got = read(fd, bytes, sizeof bytes);
    return got > 0 ? std::string(bytes, static_cast<std::size_t>(got)) : std::string();
}

} // namespace

int main(int argc, char** argv)
{
    std::string const way = argc > 1 ? argv[1] : "read";
    std::string got;
    if (way == "read") {
        got = readFrom(0);
    } else if (way == "dup") {
        got = readFrom(dup(0));
    } else if (way == "dup2") {
        got = readFrom(dup2(0, 5));
    } else if (way == "fdopen") {
        FILE* const file = fdopen(dup(0), "r");
        std::setvbuf(file, nullptr, _IONBF, 0);
        for (int n = 0; n < 3; ++n) {
            int const c = std::fgetc(file);
            if (c != EOF) {
                got += static_cast<char>(c);
            }
        }
    } else if (way == "recv") {
        char bytes[3] = {};
        ssize_t const taken = recv(0, bytes, sizeof bytes, 0);
        got = taken > 0 ? std::string(bytes, static_cast<std::size_t>(taken)) : std::string();
    } else if (way == "reopened") {
        close(0);
        open("/dev/null", O_RDONLY);
        got = readFrom(0);
    } else if (way == "another") {
        std::fflush(stdout);
        if (std::system("head -c 2 >/dev/null") != 0) {
            return 1;
        }
    }
    std::printf("got [%s]\n", got.c_str());
}
