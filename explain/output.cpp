#include "output.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <streambuf>

#include <unistd.h>

namespace {

class KeptErrors : public std::streambuf {
  public:
    KeptErrors()
    {
        setp(buffer_->data(), buffer_->data() + buffer_->size());
    }

    // The reason of the first write that failed, or 0.
    int error() const
    {
        return error_;
    }

  protected:
    int_type overflow(int_type c) override
    {
        if (sync() != 0) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override
    {
        char const* from = pbase();
        bool failed = false;
        while (from < pptr() && !failed) {
            ssize_t const written =
                write(STDOUT_FILENO, from, static_cast<std::size_t>(pptr() - from));
            if (written > 0) {
                from += written;
            } else if (written < 0 && errno == EINTR) {
                continue;
            } else {
                failed = true;
                if (error_ == 0) {
                    error_ = written < 0 ? errno : EIO;
                }
            }
        }
        // What could not be written is lost, and the stream says so from here on.
        setp(buffer_->data(), buffer_->data() + buffer_->size());
        return failed ? -1 : 0;
    }

  private:
    // On the heap: explain runs in a small stack too.
    std::unique_ptr<std::array<char, 1 << 16>> buffer_ =
        std::make_unique<std::array<char, 1 << 16>>();
    int error_ = 0;
};

// Never destroyed: std::cout is flushed once more as the program ends, after every static
// object of explain's own.
KeptErrors* kept = nullptr;

} // namespace

void keepWriteErrors()
{
    if (kept == nullptr) {
        kept = new KeptErrors; // NOLINT(cppcoreguidelines-owning-memory): kept to the end
        std::cout.rdbuf(kept);
    }
}

int finishOutput()
{
    std::cout.flush();
    if (std::cout) {
        return 0;
    }
    int const reason = kept != nullptr && kept->error() != 0 ? kept->error() : EIO;
    std::cerr << "explain: write error: " << std::strerror(reason) << "\n";
    return 1;
}
