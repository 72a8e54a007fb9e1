// Each way a program makes another process, chosen by its first argument: a forked child that
// writes and allocates, then ends by _exit or by exit; a program replaced by /bin/echo or by
// itself, or a forked child replaced by the program itself; the shell started by system to write
// to /dev/null, then a write of the program's own through a copy of its standard output; and the
// shell started by popen, read through its pipe; a child still running when its parent ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// A child that writes a line and allocates three blocks, then ends as `end` says.
int forked(char const* end)
{
    auto kept = std::make_unique<int>(1);
    std::printf("parent %d\n", *kept);
    std::fflush(stdout);
    pid_t const child = fork();
    if (child == 0) {
        auto* first = new int(2);
        auto* second = new int(3);
        auto* third = new int(4);
        std::printf("child %d\n", *first + *second + *third);
        if (std::strcmp(end, "exit") == 0) {
            std::exit(0);
        }
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::printf("child ended %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string const way = argc > 1 ? argv[1] : "";
    if (way == "fork" || way == "exit") {
        return forked(way == "exit" ? "exit" : "_exit");
    }
    if (way == "echo" || way == "self") {
        std::printf("before\n");
        std::fflush(stdout);
        if (way == "echo") {
            execl("/bin/echo", "echo", "from echo", static_cast<char*>(nullptr));
        } else {
            execl("/proc/self/exe", argv[0], "again", static_cast<char*>(nullptr));
        }
        return 1;
    }
    if (way == "child") {
        std::printf("before\n");
        std::fflush(stdout);
        pid_t const child = fork();
        if (child == 0) {
            execl("/proc/self/exe", argv[0], "again", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        std::printf("child ended %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return 0;
    }
    if (way == "again") {
        std::printf("again\n");
        return 0;
    }
    if (way == "dup") {
        if (std::system("echo hidden >/dev/null") != 0) {
            return 1;
        }
        int const copy = dup(STDOUT_FILENO);
        return write(copy, "own\n", 4) == 4 ? 0 : 1;
    }
    if (way == "outlives" || way == "lingers") {
        // A child that its parent never waits for, still running when the parent ends: one
        // that writes a moment later, and one that would sleep for a minute.
        std::printf("parent ends\n");
        std::fflush(stdout);
        if (fork() == 0) {
            usleep(way == "outlives" ? 50000 : 60000000);
            std::printf("child, later\n");
            std::fflush(stdout);
            _exit(0);
        }
        return 0;
    }
    if (way == "popen") {
        FILE* const pipe = popen("echo piped", "r");
        std::string read(64, '\0');
        bool const got = pipe != nullptr && std::fgets(read.data(), 64, pipe) != nullptr;
        if (pipe == nullptr || pclose(pipe) != 0 || !got) {
            return 1;
        }
        std::printf("read %s", read.c_str());
        return 0;
    }
    return 2;
}
