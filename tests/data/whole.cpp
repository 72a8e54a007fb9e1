// Writes its arguments after the first, a line each, in one write, then as many KiB as the first
// says in one write more, with every signal blocked, SIGSYS among them. Its status is 2 where
// that write falls short.
#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, nullptr);
    std::string said;
    for (int i = 2; i < argc; ++i) {
        said += std::string(argv[i]) + "\n";
    }
    static_cast<void>(write(STDOUT_FILENO, said.data(), said.size()));
    std::string const big(std::strtoul(argc > 1 ? argv[1] : "0", nullptr, 10) * 1024, 'x');
    ssize_t const put = write(STDOUT_FILENO, big.data(), big.size());
    return put == static_cast<ssize_t>(big.size()) ? 0 : 2;
}
