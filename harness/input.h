// A child's standard input as the harness writes it: what the caller sends, then what a source
// descriptor brings, a piece at a time, each byte copied elsewhere too where asked. It is
// written only as the child takes it, so that neither side blocks, in linear time and with no
// more held than one piece beyond what the caller sent.
#pragma once

#include "options.h"
#include "wiring.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

class Input {
  public:
    // The input comes from Options::inputFrom, and is copied to Options::inputCopy.
    Input(InputWiring wiring, Options const& options);

    // The child's end, until it starts.
    Fd& childEnd()
    {
        return wiring_.child;
    }
    void send(std::string_view bytes);
    // Ends the input once everything sent, and all of the source, has been written.
    void close();
    // Where the harness waits to write, and to read its source; -1 where it need not.
    int writeFd() const;
    int sourceFd() const;
    // Writes what it can of the pending bytes; call when writeFd() is writable.
    void write();
    // Takes the next piece of the source; call when sourceFd() is readable.
    void refill();
    bool allWritten() const
    {
        return from_ == pending_.size();
    }
    // Whether all that came is written, and more may come from the source.
    bool awaitsSource() const
    {
        return wiring_.parent && allWritten() && source_ != -1;
    }
    // Whether all that is sent before the child starts must be written by then.
    bool allBeforeStart() const
    {
        return wiring_.allBeforeStart;
    }
    // Whether more was passed on than the copy holds.
    bool copyCut() const
    {
        return copyCut_;
    }

  private:
    InputWiring wiring_;
    int source_;
    int copy_;
    std::size_t copyAtMost_;
    std::size_t copied_ = 0;
    bool copyCut_ = false;
    std::string pending_;  // bytes to write
    std::size_t from_ = 0; // how much of pending_ is written already
    bool closing_ = false; // the caller has closed the input
    bool endSent_ = false; // the wiring's end of input is pending or written
    std::vector<char> piece_;
};

} // namespace harness
