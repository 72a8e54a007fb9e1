// A run as a person at a terminal sees it: the child's output passed on as it comes, and the time
// that it spends waiting for what the person types left out of its time limit, so that only its
// own running counts.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace harness {

// Passes `bytes` on to `fd`, as much as it takes: what cannot be passed on is the caller's loss,
// not the run's, and is still collected.
void passOn(int fd, std::string_view bytes);

// Passes a child's output on to a descriptor as it comes: what each read of a pipe or a terminal
// brings, or what a file that the output lands in has grown by since the last look.
class PassedOn {
  public:
    explicit PassedOn(int to) : to_(to) {}
    bool active() const
    {
        return to_ != -1;
    }
    void piece(std::string_view bytes) const;
    // Passes on what `file` holds past what was passed on already.
    void grown(int file);
    // How far into the file the output has been passed on.
    off_t passed() const
    {
        return passed_;
    }

  private:
    int to_;
    off_t passed_ = 0;
    std::vector<char> buffer_;
};

// The time that a child spends waiting for input, looked at every few milliseconds: each look
// gives the time since the one before where the child was waiting then.
class Waits {
  public:
    static constexpr std::chrono::milliseconds every{20};

    // With `mayWait`, more input may come, and all that came is passed on already.
    std::chrono::steady_clock::duration look(pid_t pid, bool mayWait);
    std::chrono::steady_clock::duration total() const
    {
        return total_;
    }

  private:
    std::chrono::steady_clock::time_point last_{};
    bool waiting_ = false;
    std::chrono::steady_clock::duration total_{};
};

} // namespace harness
