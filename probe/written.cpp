// What the program has written to standard output, as the probe tells it at each event: the
// count of the bytes that its caught writes put there, shared by the program's processes, or
// the output's offset where the probe does not catch the writes.
#include "probe.h"

#include <atomic>
#include <cerrno>
#include <new>

#include <stdio_ext.h>
#include <sys/mman.h>
#include <unistd.h>

#pragma GCC visibility push(hidden)

namespace alloc_probe {

namespace {

// The bytes that the caught writes have put on standard output, in every process of the program
// that writes to it: in a page of its own, shared with each process forked from this one, whose
// descriptor 1 is the same output, so that a child's write counts where it lands. Made once,
// before main, where the probe catches the writes.
std::atomic<long>* outputCount = nullptr;

} // namespace

bool countOutput()
{
    void* const page = mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        return false;
    }
    outputCount = new (page) std::atomic<long>(0);
    return true;
}

void outputWrote(long bytes)
{
    if (outputCount != nullptr && bytes > 0) {
        outputCount->fetch_add(bytes, std::memory_order_relaxed);
    }
}

// What the program has written, as ftell tells it: what has reached standard output and what
// C stdio holds unwritten, but without standard output's lock, which ftell takes. A thread in
// fflush holds that lock while its write waits for the probe's; and a signal handler that
// allocates may have interrupted its own thread in the middle of taking it. Where the probe
// catches the writes, what reached the output is their count, which a pipe, having no offset,
// could not tell; elsewhere it is the descriptor's offset, where it has one.
long writtenSoFar()
{
    if (reportFd() <= 0) {
        return -1;
    }
    long reached = -1;
    if (outputCount != nullptr && catching.load(std::memory_order_relaxed)) {
        reached = outputCount->load(std::memory_order_relaxed);
    } else {
        int const savedErrno = errno;
        off_t const offset = lseek(STDOUT_FILENO, 0, SEEK_CUR);
        reached = offset < 0 ? -1 : static_cast<long>(offset);
        errno = savedErrno;
    }
    return reached < 0 ? -1 : reached + static_cast<long>(__fpending(stdout));
}

} // namespace alloc_probe

#pragma GCC visibility pop
