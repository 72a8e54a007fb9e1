// The calls that the allocation probe catches: every write to standard output and read of
// standard input that the C library makes traps into the probe, which makes the call itself
// and reports it with the stack that made it.
#include "probe.h"
#include "probe_report.h"

#ifdef ALLOC_PROBE_CATCHES_CALLS
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>

#pragma GCC visibility push(hidden)

namespace alloc_probe {

// The calls to catch: with callsVariable set, every write to standard output and read of
// standard input that the C library makes traps into the probe (a seccomp filter sends SIGSYS in
// place of the call), which makes the call itself and reports it with the stack that made it,
// unwound here, in the program. Only calls from the C library's own code are caught, and never
// the probe's own call; a program that the program starts, which keeps the filter, has its own
// C library at another address, so none of its calls are. Where the addresses are not
// randomised, or the filter cannot be set, nothing is caught and the report says so by its
// missing first line. A build linked fully static has the C library in its own code, at an
// address of its own where it is position-independent (-static-pie).

using Arguments = std::array<long, 3>;

// The holder's own write, made with the lock held: the call, then `calling` cleared. A handler
// that makes a call of its own while its thread holds the lock must tell whether the holder's
// call has reached standard output yet. Before the call `calling` says not; a signal that the
// call itself delays is taken just after it, at holderCalled, before `calling` can be cleared:
// a call interrupted there has been made.
extern "C" long alloc_probe_holder_call(long number, long first, long second, long third,
                                        int* calling);
asm("    .text\n"
    "    .p2align 4\n"
    "    .globl alloc_probe_holder_call\n"
    "    .hidden alloc_probe_holder_call\n"
    "    .globl alloc_probe_holder_called\n"
    "    .hidden alloc_probe_holder_called\n"
    "    .type alloc_probe_holder_call, %function\n"
    "alloc_probe_holder_call:\n"
    "    .cfi_startproc\n"
#if defined(__x86_64__)
    "    mov %rdi, %rax\n"
    "    mov %rsi, %rdi\n"
    "    mov %rdx, %rsi\n"
    "    mov %rcx, %rdx\n"
    "    syscall\n"
    "alloc_probe_holder_called:\n"
    "    movl $0, (%r8)\n"
#else
    "    mov x8, x0\n"
    "    mov x0, x1\n"
    "    mov x1, x2\n"
    "    mov x2, x3\n"
    "    svc 0\n"
    "alloc_probe_holder_called:\n"
    "    str wzr, [x4]\n"
#endif
    "    ret\n"
    "    .cfi_endproc\n"
    "    .size alloc_probe_holder_call, . - alloc_probe_holder_call\n");

// A system call made from the probe's own code: the one call site that the filter lets through.
long directCall(long number, Arguments const& arguments)
{
    int calling = 1;
    return alloc_probe_holder_call(number, arguments[0], arguments[1], arguments[2], &calling);
}

// Set by a thread before it takes the lock to write, cleared once its write is made.
thread_local int holderCalling __attribute__((tls_model("initial-exec"))) = 0;

// The registers of a caught call: its three arguments, and its result.
long argument(ucontext_t const& context, std::size_t n)
{
#if defined(__x86_64__)
    static constexpr std::array<int, 3> registers = {REG_RDI, REG_RSI, REG_RDX};
    return static_cast<long>(context.uc_mcontext.gregs[registers.at(n)]);
#else
    return static_cast<long>(context.uc_mcontext.regs[n]);
#endif
}

void setResult(ucontext_t& context, long value)
{
#if defined(__x86_64__)
    context.uc_mcontext.gregs[REG_RAX] = value;
#else
    context.uc_mcontext.regs[0] = static_cast<unsigned long long>(value);
#endif
}

// Makes a call that a signal handler caught while its own thread holds the lock, and keeps it
// for the holder to report.
long keepPending(char kind, Arguments const& arguments, long number)
{
    std::size_t const slot = pending.taken.fetch_add(1);
    if (slot >= pending.calls.size()) {
        ++missed;
        long const returned = directCall(number, arguments);
        if (kind == 'r') {
            copyRead(number, arguments, returned);
        }
        return returned;
    }
    Happened& call = pending.calls.at(slot);
    bool const holderYetToCall = holderCalling != 0;
    call.kind = kind;
    call.source = sourceOfWrite(number, arguments);
    call.buffering = bufferingOfOutput();
    call.began = now();
    call.returned = directCall(number, arguments);
    if (kind == 'r') {
        copyRead(number, arguments, call.returned);
    }
    if (kind == 'w') {
        outputWrote(call.returned);
    }
    call.stacked = withStacks();
    bool interruptedCalled = false;
    if (call.stacked || holderYetToCall) {
        unwind(call.stack, true, reinterpret_cast<std::uintptr_t>(alloc_probe_holder_called),
               &interruptedCalled);
    }
    pending.beforeHolder.at(slot) = holderYetToCall && !interruptedCalled;
    std::atomic_signal_fence(std::memory_order_release);
    markKept();
    return call.returned;
}

// A read, which may wait for its input, made with the thread's cancellation as the program had
// it, so that the read ends where a cancellation would end it. A function of its own, whose frame
// the unwinder passes from any of its instructions.
__attribute__((noinline)) long readCancellably(long number, Arguments const& arguments,
                                               int cancelling)
{
    pthread_setcancelstate(cancelling, nullptr);
    long const returned = directCall(number, arguments);
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    return returned;
}

// The standard output that the program started with, where the writes that the probe reports
// go; a write to descriptor 1 once the program has moved it elsewhere is reported apart.
struct Output {
    dev_t device = 0;
    ino_t inode = 0;
};
Output startedWith;

// A write to a descriptor 1 that is closed fails as the output's own.
char kindOfWrite()
{
    struct stat now {};
    bool const elsewhere = fstat(STDOUT_FILENO, &now) == 0 &&
                           (now.st_dev != startedWith.device || now.st_ino != startedWith.inode);
    return elsewhere ? 'o' : 'w';
}

// Says, before the first read is made, that the program reads its standard input.
void announceRead()
{
    static std::atomic<bool> announced{false};
    if (!announced.exchange(true)) {
        Lock const lock;
        report(probe::readingLine, std::strlen(probe::readingLine));
    }
}

// A write is made and reported under the lock, so that the writes of threads are reported in the
// order in which they reached standard output; a read, which may wait for its input, is made
// first. A call that a signal handler makes while its own thread reports is made at once and
// reported after it.
__attribute__((noinline)) void makeCaught(int signal, siginfo_t* info, void* raw, int cancelling)
{
    constexpr int bySeccomp = 1;      // the kernel's SYS_SECCOMP
    if (info->si_code != bySeccomp) { // a SIGSYS from elsewhere does what it would have done
        toProgramsAction(signal, info, raw);
        return;
    }
    int const savedErrno = errno;
    auto& context = *static_cast<ucontext_t*>(raw);
    long const number = info->si_syscall;
    Arguments const arguments = {argument(context, 0), argument(context, 1), argument(context, 2)};
    if (isDescriptorCall(number)) {
        setResult(context, answerDescriptorCall(number, arguments));
        errno = savedErrno;
        return;
    }
    bool const reading = number == SYS_read || number == SYS_readv;
    // A read of another file is made at once: it is no read of standard input to report.
    if (reading && !readsInput(arguments[0])) {
        setResult(context, readCancellably(number, arguments, cancelling));
        errno = savedErrno;
        return;
    }
    char const kind = number == SYS_write || number == SYS_writev ? kindOfWrite() : 'r';
    // Static: the holder's alone, under the lock, as the line is.
    static Happened call;
    if (heldHere()) {
        setResult(context, keepPending(kind, arguments, number));
    } else if (kind != 'r') {
        // A handler's write, while its thread waits for the lock to write, leaves the thread
        // still to make its own.
        int const outerCalling = holderCalling;
        holderCalling = 1;
        {
            Lock const lock;
            flushLines(); // what came before the write, before the write can end the process
            call.kind = kind;
            call.source = sourceOfWrite(number, arguments);
            call.buffering = bufferingOfOutput();
            call.began = now();
            call.returned = alloc_probe_holder_call(number, arguments[0], arguments[1],
                                                    arguments[2], &holderCalling);
            if (kind == 'w') {
                outputWrote(call.returned);
            }
            setResult(context, call.returned);
            call.stacked = withStacks();
            if (call.stacked) {
                unwind(call.stack, true);
            }
            reportPending(true);
            reportCall(call);
        }
        holderCalling = outerCalling;
    } else {
        announceRead();
        {
            // All that came before the read, which may wait for its input, goes first.
            Lock const lock;
            flushLines();
        }
        long long const began = now();
        long const returned = readCancellably(number, arguments, cancelling);
        copyRead(number, arguments, returned);
        setResult(context, returned);
        Lock const lock;
        call.kind = kind;
        call.source = probe::fromElsewhere;
        call.buffering = probe::cUnknown;
        call.began = began;
        call.returned = returned;
        call.stacked = withStacks();
        if (call.stacked) {
            unwind(call.stack, true);
        }
        reportCall(call);
    }
    errno = savedErrno;
}

// The C library makes the call with the thread's cancellation acting at once, at any
// instruction: not so in the probe's work, whose frames the unwinder could not pass, but before
// it, here, in a frame that it passes, during a read, which may wait for its input, and where
// the call ends, once that work is done, as the library's next step would.
void onCaught(int signal, siginfo_t* info, void* raw)
{
    int cancelling = PTHREAD_CANCEL_DISABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancelling);
    makeCaught(signal, info, raw, cancelling);
    pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr);
    pthread_setcancelstate(cancelling, nullptr);
    if (cancelling == PTHREAD_CANCEL_ENABLE) {
        pthread_testcancel();
    }
}

// Sets the filter and the handler that catch the calls; false where they cannot be set here.
bool startCatching()
{
    Code code;
    if (!findLibraryCode(code) || !countOutput()) {
        return false;
    }
    struct sigaction caught {};
    caught.sa_sigaction = onCaught;
    caught.sa_flags = SA_SIGINFO | SA_NODEFER; // a handler's own call is caught in turn
    sigemptyset(&caught.sa_mask);
    struct sigaction before {};
    if (realSigaction(SIGSYS, &caught, &before) != 0) {
        return false;
    }
    if (!setFilter(code)) {
        realSigaction(SIGSYS, &before, nullptr);
        return false;
    }
    programsActions.at(SIGSYS) = before;
    probeTakes.at(SIGSYS) = true;
    if (reportFd() > STDERR_FILENO) {
        keepReportThroughCloses(code);
    }
    struct stat output {};
    if (fstat(STDOUT_FILENO, &output) == 0) {
        startedWith = {output.st_dev, output.st_ino};
    }
    recordInput();
    Lock const lock;
    catching = true;
    int const length =
        std::snprintf(line.data(), line.size(), probe::catchingFormat, static_cast<long>(getpid()));
    report(line.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
    return true;
}

// Before the program's own initialisation, which may write already.
__attribute__((constructor(102))) void catchCalls()
{
    if (reportFd() > 0 && settings().calls && !startCatching()) {
        Lock const lock;
        report(probe::uncaughtLine, std::strlen(probe::uncaughtLine));
    }
}
} // namespace alloc_probe

#pragma GCC visibility pop
#endif
