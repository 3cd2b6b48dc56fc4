#include "platform/imagelib/memory/largememory.h"

#include "platform/imagelib/memory/hardlimit.h"
#include "platform/imagelib/memory/memoryadmission.h"
#include "platform/imagelib/memory/memorytrace.h"

#include <malloc.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

namespace gb {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kSmallPage = 4096;

std::atomic<size_t> gLargeCount{0};
std::atomic<size_t> gLargeHeld{0}, gLargePeak{0};
// The part of gLargeHeld mapped apart from the heap, as two counts that only grow: the lengths
// of the blocks ever counted mapped, and of those ever let go. Their difference is what is
// mapped now; kept apart, a reader can bound what was mapped at any moment between two reads
// (LargeBlocksMapped).
std::atomic<size_t> gMappedIn{0}, gMappedOut{0};
// What blocks being allocated now take, from their check under the hard limits until they are
// counted held: the system's figures do not show them yet.
std::atomic<size_t> gAllocating{0};
std::atomic<long> gFailCheckpoint{-1}; // checkpoints to pass before the one that fails
std::atomic<long> gFailLarge{-1};      // large allocations to grant before the one refused
std::atomic<void (*)()> gPagesHook{nullptr}; // setLargePagesHook()
thread_local size_t tRefused = 0;       // allocations refused on this thread

// A tail of half a huge page or more gets a whole one, which costs at most twice what it
// holds; a shorter one stays on small pages, so that a buffer never holds more than half a
// huge page that it does not use.
size_t mappedLength(size_t bytes)
{
    const size_t tail = bytes & (kHugePage - 1);
    if (tail >= kHugePage / 2)
        return bytes - tail + kHugePage;
    return (bytes + kSmallPage - 1) & ~(kSmallPage - 1);
}

void raisePeak(size_t held)
{
    size_t peak = gLargePeak.load(std::memory_order_relaxed);
    while (held > peak && !gLargePeak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
}

// Under a memory group's limit, what the blocks counted held are still to be charged
// (allocateLarge()): the program's other processes count it by the block's claim until it is,
// and not among the large blocks held, which they take off what its items were granted and
// have not touched.
std::atomic<size_t> gUncharged{0};
std::mutex gShareMutex;

// Under a memory group's limit the program's other processes there count what the large
// blocks hold (shareLargeHeld()): their pages are charged as they are taken. Published in the
// order of the changes, whichever thread made them, so that the last figure stands.
void shareLarge()
{
    if (!memoryGroupCounted())
        return;
    std::lock_guard<std::mutex> lock(gShareMutex);
    const size_t held = gLargeHeld.load(std::memory_order_acquire);
    const size_t uncharged = gUncharged.load(std::memory_order_acquire);
    shareLargeHeld(held > uncharged ? held - uncharged : 0);
}

// uncharged: what of the block is still to be charged, published once it is (charged()).
void countHeld(size_t bytes, size_t uncharged = 0)
{
    if (bytes >= kHugePage)
        gMappedIn.fetch_add(mappedLength(bytes), std::memory_order_acq_rel);
    gUncharged.fetch_add(uncharged, std::memory_order_acq_rel);
    const size_t held = gLargeHeld.fetch_add(largeFootprint(bytes), std::memory_order_acq_rel) + largeFootprint(bytes);
    raisePeak(held);
    shareLarge();
}

void charged(size_t bytes)
{
    gUncharged.fetch_sub(bytes, std::memory_order_acq_rel);
    shareLarge();
}

// What the blocks hold goes down before a block's pages go back: the program's other processes
// in its memory groups then count the room of the item that held it as charged, or as granted and
// not touched (shareLargeHeld()), never as neither. Among the blocks mapped it stays until its
// pages have gone back (countUnmapped(), see allocateLarge()).
void countFreed(size_t bytes)
{
    gLargeHeld.fetch_sub(largeFootprint(bytes), std::memory_order_acq_rel);
    shareLarge();
}

void countUnmapped(size_t bytes)
{
    if (bytes >= kHugePage)
        gMappedOut.fetch_add(mappedLength(bytes), std::memory_order_acq_rel);
}

// A block counted as being allocated, from its check under the hard limits until it is had
// (counted held first, so that it is never missed) or not; under a memory group's limit a mapped
// block is claimed among the program's processes for as long (GroupClaim).
struct Allocating
{
    size_t bytes = 0;
    size_t before = 0; // what the blocks counted before it take
    GroupClaim claim;
    ~Allocating() { release(); }
    // Counts a block of footprint bytes. One atomic step orders the blocks asked for at once,
    // and the checks follow that order, so of two threads that race for the last room one gets
    // it and never both.
    void count(size_t footprint, bool mapped)
    {
        before = gAllocating.fetch_add(footprint, std::memory_order_acq_rel);
        bytes = footprint;
        if (mapped && memoryGroupCounted())
            claim = GroupClaim(MemoryTable::Claim::Block, footprint);
    }
    void release()
    {
        claim.withdraw();
        counted();
    }
    // Counted held now: no longer among the blocks being allocated, but still claimed among
    // the processes until it is charged.
    void counted()
    {
        if (bytes != 0)
            gAllocating.fetch_sub(std::exchange(bytes, 0), std::memory_order_acq_rel);
    }
};

// Under a hard memory limit (hardlimit.h), whether the block counted fits (hardLimitsRoom())
// beside what the process holds and the large blocks held, and beside the blocks being
// allocated before it. A block from the heap is checked against the count alone.
BlockRoom roomFor(const Allocating &allocating, bool mapped)
{
    return hardLimitsRoom(allocating.before + allocating.bytes, gLargeHeld.load(std::memory_order_acquire), mapped);
}

} // namespace

void *allocateLarge(size_t bytes)
{
    const auto refused = [bytes]() -> void * {
        ++tRefused;
        traceMemory("refused", bytes);
        return nullptr;
    };
    if (gFailLarge.load(std::memory_order_relaxed) >= 0 && gFailLarge.fetch_sub(1) == 0)
        return refused();
    const size_t length = mappedLength(bytes);
    if (bytes >= kHugePage && (length < bytes || length > SIZE_MAX - kHugePage))
        return refused();
    // What the limits leave no room for now waits for the program's other items where they
    // give back what it lacks, its wait published (MemoryAdmission::waitForOtherItems()), and
    // is refused, or gives way, where they do not. Under a memory group's limit a
    // mapped block is claimed among the program's processes in the group before it is checked,
    // and stays claimed until it is charged and counted held (memorygroups.h): two that read
    // the same figure would both take. Where only blocks that processes with a higher number
    // still decide are in its way, it looks again shortly, holding its claim, where its work
    // hears the call-off; the claim is withdrawn while the block waits for room.
    const bool mapped = bytes >= kHugePage;
    Allocating allocating;
    MemoryAdmission::TakeWait wait;
    for (int looks = 0;;) {
        if (!hardMemoryLimitsSet())
            break;
        if (allocating.bytes == 0)
            allocating.count(largeFootprint(bytes), mapped);
        const BlockRoom room = roomFor(allocating, mapped);
        if (room == BlockRoom::Fits)
            break;
        if (room == BlockRoom::FitsOnceOthersDecide && MemoryAdmission::instance().waitForOthersToDecide(looks++))
            continue;
        allocating.release();
        looks = 0;
        if (!MemoryAdmission::instance().waitForOtherItems(room, wait))
            return refused();
    }
    wait.end();
    if (bytes < kHugePage) {
        void *p = malloc(bytes == 0 ? 1 : bytes);
        if (!p)
            return refused();
        countHeld(bytes);
        traceMemory("block", bytes);
        return p;
    }
    // Counted held and mapped before any of its pages is taken, and from the very moment it
    // stops being counted as being allocated: a read of what the process holds never finds
    // its pages outside the large blocks, which would count them as the program's own apart
    // from its images and take them from every image's room, once as the program's and once
    // as the block's (MemoryAdmission's room). Under a memory group the pages are all taken
    // below, before the block is handed out, and the others count the block by its claim
    // until they are: it is published among the large blocks held only as it is charged.
    const bool grouped = memoryGroupCounted();
    size_t uncharged = grouped ? largeFootprint(bytes) : 0;
    countHeld(bytes, uncharged);
    allocating.counted();
    // Over-map by one huge page and cut the ends off, so that the buffer starts on a huge
    // page boundary whatever address the system picks.
    void *raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        charged(uncharged);
        countFreed(bytes);
        countUnmapped(bytes);
        return refused();
    }
    const uintptr_t start = uintptr_t(raw);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    const uintptr_t end = start + length + kHugePage;
    if (end > aligned + length)
        munmap(reinterpret_cast<void *>(aligned + length), end - (aligned + length));
    // Where the system has no huge pages this fails and the buffer stays on small pages.
    const size_t whole = length & ~(kHugePage - 1);
    madvise(reinterpret_cast<void *>(aligned), whole, MADV_HUGEPAGE);
    // A group counts a page only once it is touched, so that the other processes of the group
    // would not see this block until it is filled, seconds later for an encoder's coefficients,
    // and could take its room meanwhile: under a group's limit it is charged now, while what
    // the check found is still so. The pages are faulted in here rather than at their first
    // use; where the system cannot, nothing changes. A part at a time: each part charged is
    // published among the large blocks held and taken off the block's claim, so that the
    // others, who read no lock, count no more than a part twice (in memory.stat and in the
    // claim) while the block is charged, which for a picture of 300 MB takes a tenth of a
    // second and more.
    if (grouped) {
        constexpr size_t kPart = size_t(32) << 20;
        for (size_t done = 0; done < length;) {
            const size_t part = std::min(kPart, length - done);
            madvise(reinterpret_cast<void *>(aligned + done), part, MADV_POPULATE_WRITE);
            done += part;
            const size_t published = std::min(part, uncharged);
            uncharged -= published;
            charged(published);
            allocating.claim.withdraw(part);
        }
        charged(uncharged);
    }
    gLargeCount.fetch_add(1, std::memory_order_relaxed);
    traceMemory("large", bytes);
    if (void (*hook)() = gPagesHook.load(std::memory_order_acquire))
        hook();
    return reinterpret_cast<void *>(aligned);
}

size_t memoryRefusedHere()
{
    return tRefused;
}

void noteMemoryRefused()
{
    ++tRefused;
}

void freeLarge(void *p, size_t bytes)
{
    if (!p)
        return;
    countFreed(bytes);
    if (bytes < kHugePage) {
        free(p);
        return;
    }
    if (void (*hook)() = gPagesHook.load(std::memory_order_acquire))
        hook();
    // Among the blocks mapped until its pages have gone back (see allocateLarge()).
    munmap(p, mappedLength(bytes));
    countUnmapped(bytes);
}

LargeBuffer zeroedLargeBuffer(size_t bytes)
{
    LargeBuffer buffer(bytes);
    if (buffer && bytes < kHugePage)
        memset(buffer.data(), 0, bytes);
    return buffer;
}

size_t largeFootprint(size_t bytes)
{
    return bytes < kHugePage ? bytes : mappedLength(bytes);
}

size_t pictureFootprint(int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    return largeFootprint(size_t(width) * size_t(height) * 3);
}

size_t largeAllocationCount()
{
    return gLargeCount.load(std::memory_order_relaxed);
}

size_t largeBytesHeld()
{
    return gLargeHeld.load(std::memory_order_relaxed);
}

size_t largeBytesMapped()
{
    const size_t out = gMappedOut.load(std::memory_order_acquire);
    return gMappedIn.load(std::memory_order_acquire) - out;
}

LargeBlocksMapped::LargeBlocksMapped()
    : mLetGoBefore(gMappedOut.load(std::memory_order_acquire))
{
}

size_t LargeBlocksMapped::most() const
{
    return gMappedIn.load(std::memory_order_acquire) - mLetGoBefore;
}

size_t dynamicMemoryUsed()
{
    // The small blocks are the heap's own, which mallinfo2() counts already.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd + largeBytesMapped();
}

size_t takeLargeBytesPeak()
{
    return gLargePeak.exchange(gLargeHeld.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void noteLargeBytes(size_t bytes)
{
    raisePeak(gLargeHeld.load(std::memory_order_relaxed) + bytes);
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
    return size_t(kb) << 10;
}

std::atomic<size_t> gResidentFrom{0};

} // namespace

size_t takeResidentPeak()
{
    const size_t peak = statusBytes("VmHWM:");
    const size_t from = gResidentFrom.exchange(statusBytes("VmRSS:"));
    // Writing 5 sets the peak back to what is resident now.
    FILE *f = std::fopen("/proc/self/clear_refs", "we");
    const bool restarted = f && std::fputs("5", f) >= 0;
    if (f && std::fclose(f) != 0)
        return 0;
    if (!restarted)
        return 0;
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
    return gFailCheckpoint.exchange(n < 0 ? -1 : n) >= 0;
}

void setLargePagesHook(void (*hook)())
{
    gPagesHook.store(hook, std::memory_order_release);
}

bool failLargeAllocation(long n)
{
    return gFailLarge.exchange(n < 0 ? -1 : n) >= 0;
}

} // namespace gb
