// A run as a person at a terminal sees it: the child's output passed on as it comes, and the time
// that it spends waiting for what the person types left out of its time limit, so that only its
// own running counts.
#pragma once

#include <atomic>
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

// For a caller that stops as a shell's job: the process group of the child that runs now, or 0,
// which the caller stops and continues with itself; and the time that the caller spent stopped,
// which it adds from its signal handler, and which no child's limit counts. Both are safe to
// use in a signal handler.
std::atomic<pid_t>& runningGroup();
void addStopped(std::chrono::steady_clock::duration stopped);
std::chrono::steady_clock::duration callerStopped();

// The time that a child spends waiting for input, or stopped, looked at every few milliseconds:
// each look gives the time since the one before where the child was waiting then.
class Waits {
  public:
    static constexpr std::chrono::milliseconds every{20};

    // With `mayWait`, more input may come, and all that came is passed on already.
    std::chrono::steady_clock::duration look(pid_t pid, bool mayWait);
    // Where `waiting` tells whether the child waits now.
    template <typename Waiting>
    std::chrono::steady_clock::duration lookBy(Waiting waiting)
    {
        auto const now = std::chrono::steady_clock::now();
        if (last_ != std::chrono::steady_clock::time_point{} && now - last_ < every) {
            return {};
        }
        std::chrono::steady_clock::duration const waited =
            waiting_ ? now - last_ : std::chrono::steady_clock::duration{};
        waiting_ = waiting();
        last_ = now;
        total_ += waited;
        return waited;
    }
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
