// maxthree's reads, checked: each reads exactly as `std::cin >> variable` does, and the first
// read of a run that fails is kept, so that the end of the run can say in one line why.
//
//     CheckedReads reads(std::cin);
//     reads.of("integer") >> i1 >> i2 >> i3; // named "the first integer", "the second", ...
//     return reads.finish();
#pragma once

#include "finish_run.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <istream>
#include <limits>

enum class Cause { None, InputEnded, ReadError, NotANumber, OutOfRange };

// The first failed read of a run: why, which value it was for (its place and kind, as in "the
// second" "integer"), and the errno of the first read(2) of standard input that failed. It
// holds fixed texts only, so keeping and reporting it needs no memory.
struct FirstFailure {
    Cause cause = Cause::None;
    char const* place = nullptr;
    char const* kind = nullptr;
    int systemErrno = 0;
};

// The errno of the read(2) that has just failed on standard input. The conversion of a number
// read up to that point overwrites it with ERANGE when the number is out of range; then standard
// input is read once more for the reason. Should that read succeed, no read error remains (and
// nothing reads on after a failed read, so its byte is not missed).
inline int readErrno()
{
    if (errno != ERANGE) {
        return errno;
    }
    std::clearerr(stdin);
    return std::getc(stdin) == EOF && std::ferror(stdin) != 0 ? errno : 0;
}

// Why a read that has just failed did fail, told from C stdio (which std::cin reads through)
// and from the value that the read stored.
template <typename T>
Cause causeOf(bool inputEnded, T stored)
{
    if (std::ferror(stdin) != 0) {
        return Cause::ReadError;
    }
    if (inputEnded) {
        return Cause::InputEnded;
    }
    // A number too large in size is stored as the type's largest or lowest value.
    bool const extreme =
        stored == std::numeric_limits<T>::max() || stored == std::numeric_limits<T>::lowest();
    return (errno == ERANGE || extreme) ? Cause::OutOfRange : Cause::NotANumber;
}

class CheckedReads {
  public:
    explicit CheckedReads(std::istream& in) : in_(in) {}

    // Reads of one kind of value, which the error line names by their place: each `>>` reads
    // the next one, as `in >> variable` does.
    class Group {
      public:
        Group(CheckedReads& reads, char const* kind) : reads_(reads), kind_(kind) {}

        template <typename T>
        Group& operator>>(T& variable)
        {
            static constexpr std::array<char const*, 3> places = {"first", "second", "third"};
            reads_.read(variable, places.at(std::min(place_++, places.size() - 1)), kind_);
            return *this;
        }

      private:
        CheckedReads& reads_;
        char const* kind_;
        std::size_t place_ = 0;
    };

    Group of(char const* kind)
    {
        return {*this, kind};
    }

    // Ends the run as finishRun does, with one more line after a failed read that says why.
    int finish() const
    {
        char const* const place = failure_.place;
        char const* const kind = failure_.kind;
        switch (failure_.cause) {
        case Cause::None:
            break;
        case Cause::InputEnded:
            return finishRun("maxthree", {"input ended before the ", place, " ", kind});
        case Cause::ReadError:
            return finishRun("maxthree", {"read error: ", std::strerror(failure_.systemErrno)});
        case Cause::NotANumber:
            return finishRun("maxthree", {"the ", place, " ", kind, " is not a number"});
        case Cause::OutOfRange:
            return finishRun("maxthree", {"the ", place, " ", kind, " is out of range"});
        }
        return finishRun("maxthree");
    }

  private:
    // Reads exactly as `in >> variable` does; keeps why the first failed read of the run
    // failed, and the errno of a failed read(2) as soon as C stdio shows one, even under a
    // value that was read.
    template <typename T>
    void read(T& variable, char const* place, char const* kind)
    {
        if (!in_) {
            return; // after one failed read, every later read fails and changes nothing
        }
        errno = 0;
        in_ >> std::ws;
        bool const inputEnded = in_.eof();
        in_ >> variable;
        if (std::ferror(stdin) != 0 && failure_.systemErrno == 0) {
            failure_.systemErrno = readErrno();
        }
        if (!in_) {
            failure_ = {causeOf(inputEnded, variable), place, kind, failure_.systemErrno};
        }
    }

    std::istream& in_;
    FirstFailure failure_; // the first read of the run that failed, if any
};
