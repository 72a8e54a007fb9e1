// maxthree's reads, checked: each reads exactly as `std::cin >> variable` does, and the first
// read of a run that fails is kept, so that the end of the run can say in one line why.
#pragma once

#include "finish_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <istream>
#include <limits>

enum class Cause { None, InputEnded, ReadError, NotANumber, OutOfRange };

// The first failed read of a run: why, which value it was for, and the errno of the first
// read(2) of standard input that failed. It holds fixed texts only, so keeping and reporting
// it needs no memory.
struct FirstFailure {
    Cause cause = Cause::None;
    char const* name = nullptr;
    int readErrno = 0;
};

// A variable to read into, with the name that the error line gives it and the place where the
// first failed read of the run is kept.
template <typename T>
struct Checked {
    T& variable;
    char const* name;
    FirstFailure& failure;
};

template <typename T>
Checked<T> checked(T& variable, char const* name, FirstFailure& failure)
{
    return {variable, name, failure};
}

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

// Reads exactly as `in >> variable` does; keeps why the first failed read of the run failed,
// and the errno of a failed read(2) as soon as C stdio shows one, even under a value that was
// read.
template <typename T>
std::istream& operator>>(std::istream& in, Checked<T> target)
{
    if (!in) {
        return in; // after one failed read, every later read fails and changes nothing
    }
    FirstFailure& failure = target.failure;
    errno = 0;
    in >> std::ws;
    bool const inputEnded = in.eof();
    in >> target.variable;
    if (std::ferror(stdin) != 0 && failure.readErrno == 0) {
        failure.readErrno = readErrno();
    }
    if (!in) {
        failure.cause = causeOf(inputEnded, target.variable);
        failure.name = target.name;
    }
    return in;
}

// Ends the run as finishRun does, with one more line after a failed read that says why.
inline int finishAfterReads(FirstFailure const& failure)
{
    switch (failure.cause) {
    case Cause::None:
        break;
    case Cause::InputEnded:
        return finishRun("maxthree", {"input ended before ", failure.name});
    case Cause::ReadError:
        return finishRun("maxthree", {"read error: ", std::strerror(failure.readErrno)});
    case Cause::NotANumber:
        return finishRun("maxthree", {failure.name, " is not a number"});
    case Cause::OutOfRange:
        return finishRun("maxthree", {failure.name, " is out of range"});
    }
    return finishRun("maxthree");
}
