// Says on standard error what it was started with: the descriptors above 2, each with its flags
// and what it is, where standard error goes, whether it and standard input and output are
// terminals, of what size, whether it is in the foreground of its input, and two variables of
// its environment; and writes a line to descriptors 3 and 7, where they are open.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

int main()
{
    std::string said;
    std::error_code error;
    std::filesystem::directory_iterator listing("/proc/self/fd", error);
    for (auto const& entry : listing) {
        std::string const name = entry.path().filename().string();
        int const fd = std::atoi(name.c_str());
        int const flags = fcntl(fd, F_GETFL);
        std::string const target = std::filesystem::read_symlink(entry.path(), error).string();
        // The listing's own descriptor reads as a directory under /proc.
        if (fd > 2 && target.rfind("/proc/", 0) != 0) {
            said += "sees: fd " + name + " " + std::to_string(flags & (O_ACCMODE | O_APPEND)) +
                    " " + target + "\n";
        }
    }
    said += "sees: stderr " + std::filesystem::read_symlink("/proc/self/fd/2", error).string() +
            " tty " + std::to_string(isatty(2)) + "\n";
    // Standard input and output: whether each is a terminal, of what size, and for the input,
    // whether this process is in its foreground.
    for (int const fd : {0, 1}) {
        winsize size{};
        bool const sized = ioctl(fd, TIOCGWINSZ, &size) == 0;
        said += "sees: terminal " + std::to_string(fd) + " tty " + std::to_string(isatty(fd)) +
                " size " +
                (sized ? std::to_string(size.ws_row) + "x" + std::to_string(size.ws_col) : "none");
        if (fd == 0) {
            said += std::string(" foreground ") + (tcgetpgrp(0) == getpgrp() ? "1" : "0");
        }
        said += "\n";
    }
    for (char const* name : {"LD_PRELOAD", "ASAN_OPTIONS"}) {
        char const* const value = std::getenv(name);
        said += std::string("sees: ") + name + " " + (value == nullptr ? "(none)" : value) + "\n";
    }
    std::string const logged = "sees: logged\n";
    for (int const fd : {3, 7}) {
        said += "sees: write " + std::to_string(fd) + " " +
                std::to_string(write(fd, logged.data(), logged.size()) ==
                               static_cast<ssize_t>(logged.size())) +
                "\n";
    }
    std::fputs(said.c_str(), stderr);
    return 0;
}
