// The allocation probe's wrapper of libstdc++'s std::endl, which keeps a frame of its own on the
// stack, so that the write that it makes is told as std::endl's.
#include "endl_symbol.h"
#include "probe.h"

// libstdc++'s std::endl ends in a tail call of flush, which leaves no frame of its own on the
// stack. The probed builds call it through a wrapper (ld --wrap), and a program that the probe
// is loaded into (LD_PRELOAD) through one that takes its place; either keeps a frame, so that
// the stack of the write that std::endl makes shows it. A reference is passed as a pointer.
#if defined(__GLIBCXX__) && !defined(ALLOC_PROBE_PRELOADED)
extern "C" void* realEndl(void* out) asm("__real_" ALLOC_PROBE_ENDL_SYMBOL);
extern "C" void* wrappedEndl(void* out) asm("__wrap_" ALLOC_PROBE_ENDL_SYMBOL);
void* wrappedEndl(void* out)
{
    void* volatile const flushed = realEndl(out);
    return flushed;
}
#elif defined(__GLIBCXX__)
extern "C" void* endl(void* out) asm(ALLOC_PROBE_ENDL_SYMBOL);
void* endl(void* out)
{
    using Endl = void* (*)(void*);
    static auto const real = reinterpret_cast<Endl>( // NOLINT: the library's own std::endl
        dlsym(RTLD_NEXT, ALLOC_PROBE_ENDL_SYMBOL));
    void* volatile const flushed = real(out);
    return flushed;
}
#endif
