/*
 * Hands out large blocks from the process's LargeBlocks in MemoryCore and reports what they hold,
 * mapped and at peak. Test hooks share its state: atomic countdowns make the n-th large allocation
 * or checkpoint fail once, and an optional hook runs when a huge-page block is taken. Refusals are
 * counted and explained per thread, and a helper thread's explanation can be handed to another.
 * Resident peaks are read from /proc/self/status and started again through /proc/self/clear_refs.
 */
#include "platform/imagelib/memory/largememory.h"

#include "platform/imagelib/memory/core/memorycore.h"
#include "platform/imagelib/memory/memorytrace.h"

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

namespace gb {

namespace {

// Each countdown is -1 when off. fetch_sub returns the value before the decrement, so arming 2
// lets two calls pass and fails the third; the counter then sits at -1 and fails no more.
std::atomic<long> gFailCheckpoint{-1}; // checkpoints to pass before the one that fails
std::atomic<long> gFailLarge{-1};      // large allocations to grant before the one refused
std::atomic<void (*)()> gPagesHook{nullptr}; // setLargePagesHook()

LargeBlocks &blocks()
{
    return MemoryCore::process().large;
}

} // namespace

void *allocateLarge(size_t bytes)
{
    // The relaxed load skips the atomic decrement whenever no failure is armed.
    if (gFailLarge.load(std::memory_order_relaxed) >= 0 && gFailLarge.fetch_sub(1) == 0) {
        noteMemoryRefused();
        traceMemory("refused", bytes);
        return nullptr;
    }
    void *block = blocks().allocate(bytes);
    // The hook runs only for huge-page-sized blocks, those mapped apart from the heap.
    if (block && bytes >= LargeBlocks::kHugePage)
        reachLargePagesHook();
    return block;
}

size_t memoryRefusedHere()
{
    return MemoryCore::process().system.thread().refused;
}

void noteMemoryRefused()
{
    ++MemoryCore::process().system.thread().refused;
}

MemoryRefusal takeMemoryRefusal()
{
    // Exchanging with empty figures clears them, so a later refusal that is not beside others
    // shows none.
    const MemoryThread::Figures f = std::exchange(MemoryCore::process().system.thread().refusal, {});
    return {f.needs, f.others, f.own, f.limit};
}

void tellMemoryRefusal(const MemoryRefusal &refusal)
{
    MemoryThread::Figures &f = MemoryCore::process().system.thread().refusal;
    // A limit of 0 marks a thread with no refusal figures yet, so one it already has is kept.
    if (f.limit == 0 && refusal.limit != 0)
        f = {refusal.needs, 0, refusal.others, refusal.own, refusal.limit};
}

void freeLarge(void *p, size_t bytes)
{
    blocks().free(p, bytes);
}

LargeBuffer zeroedLargeBuffer(size_t bytes)
{
    LargeBuffer buffer(bytes);
    // Blocks this large are mapped and arrive zeroed page by page; only smaller ones are cleared
    // here.
    if (buffer && bytes < LargeBlocks::kHugePage)
        memset(buffer.data(), 0, bytes);
    return buffer;
}

size_t largeFootprint(size_t bytes)
{
    return LargeBlocks::footprint(bytes);
}

size_t pictureFootprint(int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Three bytes a pixel: 1000 x 1000 gives 3,000,000 bytes before rounding up to a whole last
    // page.
    return largeFootprint(size_t(width) * size_t(height) * 3);
}

size_t largeAllocationCount()
{
    return blocks().count();
}

size_t largeBytesHeld()
{
    return blocks().held();
}

size_t largeBytesMapped()
{
    return blocks().mapped();
}

LargeBlocksMapped::LargeBlocksMapped()
    : mLetGoBefore(blocks().mappedMark())
{
}

size_t LargeBlocksMapped::most() const
{
    return blocks().mappedSince(mLetGoBefore);
}

size_t dynamicMemoryUsed()
{
    // The small blocks are the heap's own, which mallinfo2() counts already.
    const struct mallinfo2 info = mallinfo2();
    // Adds malloc's in-use bytes and its own mmapped chunks to the large blocks mapped apart.
    return info.uordblks + info.hblkhd + largeBytesMapped();
}

size_t takeLargeBytesPeak()
{
    return blocks().takePeak();
}

void noteLargeBytes(size_t bytes)
{
    blocks().noteHeld(bytes);
}

namespace {

// A field of /proc/self/status, in bytes (0 when it cannot be read).
size_t statusBytes(const char *field)
{
    FILE *f = std::fopen("/proc/self/status", "re");
    if (!f)
        return 0;
    char line[256];
    unsigned long long kb = 0;
    const size_t length = strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (strncmp(line, field, length) == 0 && std::sscanf(line + length, " %llu", &kb) == 1)
            break;
    std::fclose(f);
    // Converts kB to bytes; a field not found leaves 0.
    return size_t(kb) << 10;
}

std::atomic<size_t> gResidentFrom{0};

} // namespace

size_t takeResidentPeak()
{
    const size_t peak = statusBytes("VmHWM:");
    // The RSS read now becomes the base for the next call, even when clearing fails below.
    const size_t from = gResidentFrom.exchange(statusBytes("VmRSS:"));
    // Writing 5 sets the peak back to what is resident now.
    FILE *f = std::fopen("/proc/self/clear_refs", "we");
    const bool restarted = f && std::fputs("5", f) >= 0;
    if (f && std::fclose(f) != 0)
        return 0;
    if (!restarted)
        return 0;
    // A peak at or below the base gives 0.
    return peak > from ? peak - from : 0;
}

void allocationCheckpoint()
{
    if (gFailCheckpoint.load(std::memory_order_relaxed) < 0)
        return;
    if (gFailCheckpoint.fetch_sub(1) == 0)
        throw std::bad_alloc();
}

bool failAllocationCheckpoint(long n)
{
    // Any negative n is stored as -1.
    return gFailCheckpoint.exchange(n < 0 ? -1 : n) >= 0;
}

bool failLargeAllocation(long n)
{
    return gFailLarge.exchange(n < 0 ? -1 : n) >= 0;
}

void setLargePagesHook(void (*hook)())
{
    gPagesHook.store(hook, std::memory_order_release);
}

void reachLargePagesHook()
{
    if (void (*hook)() = gPagesHook.load(std::memory_order_acquire))
        hook();
}

} // namespace gb
