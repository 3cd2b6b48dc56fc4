#include "platform/imagelib/memory/mappingguard.h"

#include <atomic>
#include <csignal>
#include <mutex>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace gb {

namespace {

// The bytes of source files now in use, for the bus-error handler and for holesOf(): a fixed
// table read without locks, since the handler may run on any thread at any moment. A slot is
// taken by its `taken` flag; its range is live while `begin` is not 0. A fault can only come
// from a thread that reads a mapping, which keeps its slot until its reader is done. The
// mappings have a slot each; bytes read whole have one only where their file has holes.
struct MappingSlot
{
    std::atomic<bool> taken{false};
    std::atomic<uintptr_t> begin{0};
    std::atomic<size_t> length{0};
    std::atomic<bool> mapped{false};
    // A mapping the program writes (guardWritableMapping()): zeros put in its place stay
    // writable, over all of it.
    std::atomic<bool> writable{false};
    std::atomic<const FileHole *> holes{nullptr}; // the file's, which its bytes keep
    std::atomic<size_t> holeCount{0};
    std::atomic<bool> damaged{false};
    std::atomic<int> fd{-1}; // a mapping's file, which its bytes keep open
};

constexpr int kSlots = 256;
MappingSlot gSlots[kSlots];
uintptr_t gPageSize = 4096;
struct sigaction gBefore;

// A SIGBUS that is not ours goes where it would have gone without our handler: to the handler
// that was there before it, as the kernel would call it (its mask, its one-shot reset); nowhere
// when it was ignored and sent by kill(); else the default action, which ends the program by
// SIGBUS. A fault cannot be ignored: the kernel then takes the default action, and so do we.
void passOn(int sig, siginfo_t *info, void *context)
{
    const bool sent = info->si_code <= 0; // by kill(), sigqueue() or raise()
    // The kernel reads the two kinds of handler from one place, and so do SIG_DFL and SIG_IGN.
    if (gBefore.sa_handler != SIG_DFL && gBefore.sa_handler != SIG_IGN) {
        const struct sigaction before = gBefore;
        if (before.sa_flags & SA_RESETHAND) {
            gBefore.sa_flags &= ~SA_SIGINFO;
            gBefore.sa_handler = SIG_DFL;
        }
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, &before.sa_mask, &mask);
        if (before.sa_flags & SA_SIGINFO)
            before.sa_sigaction(sig, info, context);
        else
            before.sa_handler(sig);
        pthread_sigmask(SIG_SETMASK, &mask, nullptr);
        return;
    }
    if (gBefore.sa_handler == SIG_IGN && sent)
        return;
    // The default action: a fault comes again as the instruction is retried, a signal sent
    // by kill() is raised again.
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    if (sent)
        raise(sig);
}

// A page of a mapping whose file was cut. The rest of that mapping becomes zero pages, so the
// reader goes on to its end without faulting again; its owner refuses the file afterwards.
// Only calls that are safe in a signal handler.
void onBusError(int sig, siginfo_t *info, void *context)
{
    // A signal sent by kill() carries no address: where a fault's would be, it has the sender.
    const bool fault = info->si_code > 0;
    const uintptr_t at = uintptr_t(info->si_addr);
    for (MappingSlot &slot : gSlots) {
        if (!fault)
            break;
        const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
        if (begin == 0 || at < begin || !slot.mapped.load(std::memory_order_relaxed))
            continue;
        const uintptr_t end = begin + ((slot.length.load(std::memory_order_relaxed) + gPageSize - 1) & ~(gPageSize - 1));
        if (at >= end)
            continue;
        const bool writable = slot.writable.load(std::memory_order_relaxed);
        const uintptr_t page = writable ? begin : at & ~(gPageSize - 1);
        if (::mmap(reinterpret_cast<void *>(page), end - page, writable ? PROT_READ | PROT_WRITE : PROT_READ,
                   MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
            == MAP_FAILED)
            break;
        slot.damaged.store(true, std::memory_order_relaxed);
        return;
    }
    passOn(sig, info, context);
}

void installBusErrorHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gPageSize = uintptr_t(::sysconf(_SC_PAGESIZE));
        struct sigaction action = {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &gBefore);
    });
}

} // namespace

int takeSlot(const void *begin, size_t length, bool mapped, int fd, const FileHole *holes, size_t holeCount,
             bool writable)
{
    if (mapped)
        installBusErrorHandler();
    for (int k = 0; k < kSlots; ++k) {
        bool free = false;
        if (!gSlots[k].taken.compare_exchange_strong(free, true))
            continue;
        gSlots[k].length.store(length, std::memory_order_relaxed);
        gSlots[k].mapped.store(mapped, std::memory_order_relaxed);
        gSlots[k].writable.store(writable, std::memory_order_relaxed);
        gSlots[k].holes.store(holes, std::memory_order_relaxed);
        gSlots[k].holeCount.store(holeCount, std::memory_order_relaxed);
        gSlots[k].damaged.store(false, std::memory_order_relaxed);
        gSlots[k].fd.store(mapped ? fd : -1, std::memory_order_relaxed);
        gSlots[k].begin.store(uintptr_t(begin), std::memory_order_release);
        return k;
    }
    return -1;
}

void freeSlot(int k)
{
    gSlots[k].begin.store(0, std::memory_order_release);
    gSlots[k].taken.store(false, std::memory_order_release);
}

bool slotOf(const uint8_t *data, size_t size, SlotSeen &seen)
{
    const uintptr_t from = uintptr_t(data);
    for (int k = 0; k < kSlots; ++k) {
        const MappingSlot &slot = gSlots[k];
        const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
        if (begin == 0 || from < begin)
            continue;
        const size_t length = slot.length.load(std::memory_order_relaxed);
        seen = {k, slot.holes.load(std::memory_order_relaxed), slot.holeCount.load(std::memory_order_relaxed),
                slot.fd.load(std::memory_order_relaxed), from - begin};
        // The slot of bytes still read is theirs until they go; one that changed meanwhile
        // belongs to other bytes.
        if (from - begin > length || size > length - (from - begin)
            || slot.begin.load(std::memory_order_acquire) != begin)
            continue;
        return true;
    }
    seen = {};
    return false;
}

int guardWritableMapping(void *begin, size_t length)
{
    return takeSlot(begin, length, true, -1, nullptr, 0, true);
}

bool guardedMappingDamaged(int guard)
{
    return guard < 0 || guard >= kSlots || gSlots[guard].damaged.load(std::memory_order_relaxed);
}

void unguardMapping(int guard)
{
    if (guard >= 0 && guard < kSlots)
        freeSlot(guard);
}

void markMappingDamaged(int k)
{
    gSlots[k].damaged.store(true, std::memory_order_relaxed);
}

} // namespace gb
