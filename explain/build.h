// A program of a learner's own, one source file, built as the probed builds are: with the
// allocation probe and debug information, in a folder of its own that goes with it.
#pragma once

#include <string>

// Whether the program at `path` asks for a dynamic loader: a statically linked one does not,
// and strace cannot unwind its stacks.
bool dynamicallyLinked(std::string const& path);

class Built {
  public:
    // Compiles `source` with the compiler that CXX names (else c++), for the C++ standard
    // `standard` ("c++17"), with the probe whose source is in `probeFolder`. The compiler's
    // messages go to standard error as they are; throws CompileFailed when it fails.
    Built(std::string const& source, std::string const& standard, std::string const& probeFolder);
    Built(Built const&) = delete;
    Built& operator=(Built const&) = delete;
    ~Built();

    std::string const& path() const
    {
        return program_;
    }

  private:
    std::string folder_;
    std::string program_;
};

// A compile that failed, after the compiler has said why.
struct CompileFailed {};
