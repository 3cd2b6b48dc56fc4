#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace gb {

// Buffers of a few megabytes and more (decoded photos, the coefficients of a progressive
// JPEG) are mapped straight from the system and asked for on 2 MB pages. A run over many
// photos maps and unmaps gigabytes; on 4 KB pages every first touch is a page fault, which
// took a third of the CPU time of such a run, and more with every core faulting at once.
// Smaller blocks come from malloc. freeLarge() must be given the size that was allocated.
// Returns nullptr when the memory cannot be had, or when the block would take the process past a
// hard memory limit (hardlimit.h) and may not wait for the program's other items in the making to
// give back their room (MemoryAdmission::waitForOtherItems()): every refusal is noted
// (memoryRefusedHere()).
void *allocateLarge(size_t bytes);
void freeLarge(void *p, size_t bytes);

// Owns one block of allocateLarge(): null when none was asked for or the memory could not
// be had. Move-only.
class LargeBuffer
{
public:
    LargeBuffer() = default;
    explicit LargeBuffer(size_t bytes)
        : mData(static_cast<uint8_t *>(allocateLarge(bytes)))
        , mSize(mData ? bytes : 0)
    {
    }
    ~LargeBuffer() { freeLarge(mData, mSize); }
    LargeBuffer(LargeBuffer &&other) noexcept
        : mData(std::exchange(other.mData, nullptr))
        , mSize(std::exchange(other.mSize, 0))
    {
    }
    LargeBuffer &operator=(LargeBuffer &&other) noexcept
    {
        std::swap(mData, other.mData);
        std::swap(mSize, other.mSize);
        return *this;
    }
    LargeBuffer(const LargeBuffer &) = delete;
    LargeBuffer &operator=(const LargeBuffer &) = delete;

    explicit operator bool() const { return mData != nullptr; }
    uint8_t *data() { return mData; }
    const uint8_t *data() const { return mData; }
    size_t size() const { return mSize; }

private:
    uint8_t *mData = nullptr;
    size_t mSize = 0;
};

// As LargeBuffer(bytes), every byte 0. A mapped block comes so from the system, a page at
// a time as it is first touched, so nothing is written ahead of its user: clearing a
// raster of a few hundred megabytes first took seconds, mostly page faults. A small block
// is cleared here.
LargeBuffer zeroedLargeBuffer(size_t bytes);

// Whether an image file of `bytes` is read by mapping it rather than into a buffer: only very
// large files are, to spare memory (ImageFileBytes). Its pages are then the system's cache,
// not the program's own.
constexpr size_t kImageFileMappedFrom = size_t(64) << 20;
inline bool imageFileMapped(size_t bytes) { return bytes > kImageFileMappedFrom; }

// The memory an allocation of `bytes` holds once touched (its last huge page whole).
size_t largeFootprint(size_t bytes);
// What an RGB picture of width x height holds (largeFootprint() of its pixels; 0 for a side
// below 1).
size_t pictureFootprint(int64_t width, int64_t height);

// How many allocations allocateLarge() refused on the calling thread since it started, with
// those noted by noteMemoryRefused(): a step that failed tells so whether it failed for
// memory, wherever in it the memory was asked for.
size_t memoryRefusedHere();
void noteMemoryRefused();

// Why the last block or item refused "Out of memory" on the calling thread beside the program's
// other processes in its memory group was refused, so that the user reads it where the refusal
// shows: what it needed, what the rest of the group held as the room counts it once the others'
// work has ended (the other processes' memory and what is no process's of the program), what
// this process held, and the limit it was judged under. All 0 where the last refusal was none
// beside others. Taking the figures clears them, so that a later refusal alone shows none.
struct MemoryRefusal
{
    size_t needs = 0, others = 0, own = 0, limit = 0;
    bool besideOthers() const { return limit != 0 && others != 0; }
};
MemoryRefusal takeMemoryRefusal();
// Gives a refusal taken on a helper thread to the thread whose step it fails (parallelRanges(),
// runTogether()), where that step's failure is said; kept only where this thread has none.
void tellMemoryRefusal(const MemoryRefusal &refusal);

// How many allocations went the large way since the process started (for tests).
size_t largeAllocationCount();

// What the blocks of allocateLarge() hold now (largeFootprint() of each), and the most they
// held at once since the last takeLargeBytesPeak() (the count starts again from what they
// hold then): what making an item holds as the program counts it, for the tests and the
// benchmarks. An encoder's output grows in the caller's array instead: noteLargeBytes() shows
// the peak what such an array holds now, beside the blocks.
size_t largeBytesHeld();
size_t takeLargeBytesPeak();
void noteLargeBytes(size_t bytes);
// The most the process held resident since the last call, past what it held then, and the
// count starts again from what it holds now: what a control group's memory limit counts of
// the work between two calls, heap and mapped files included (the heaps' free pages may serve
// part of it unseen). 0 where the system does not let the peak be started again.
size_t takeResidentPeak();

// The part of largeBytesHeld() mapped apart from the heap (the blocks of 2 MB and more), as
// the mappings' lengths: what goes back to the system as those blocks are freed, where the
// heap keeps the smaller ones it gave.
size_t largeBytesMapped();
// What the blocks mapped apart from the heap may have held at any moment from its making until
// most() is asked: every block mapped by then that was not let go before it was made. A block
// is counted mapped before its first page is taken, and let go only once its pages have gone
// back, so that a read of the process's own figures (/proc/self/status) made between the two
// finds no page of a large block outside most(), whatever blocks other threads map or let go
// meanwhile: what the process holds less most() is never more than it holds apart from them.
// largeBytesMapped() read on either side could miss a block mapped or let go in between.
class LargeBlocksMapped
{
public:
    LargeBlocksMapped();
    size_t most() const;

private:
    size_t mLetGoBefore;
};
// The program's data as it holds it now: its heap, as the allocator counts it (the smaller
// blocks of allocateLarge() among the rest), and the blocks mapped apart from it, each block
// once. The progress window shows it as "Dynamic Memory Used".
size_t dynamicMemoryUsed();

// A place where code takes memory that throws std::bad_alloc when it cannot be had (a
// container that grows, make_unique, a task queued). Tests make such a place fail, one at a
// time, to show that nothing is left behind whichever allocation fails: failing the n-th
// checkpoint reached from then on (0 the next one) makes it throw std::bad_alloc, once;
// -1 fails none, as without the call. Returns whether the failure asked before was still to
// come, which ends a run over every place.
void allocationCheckpoint();
bool failAllocationCheckpoint(long n);

// For tests: makes the n-th call of allocateLarge() from then on (0 the next one) return
// nullptr, once, as when the memory cannot be had; -1 fails none. Returns whether the
// failure asked before was still to come, which ends a run over every allocation of a step.
bool failLargeAllocation(long n);

// For tests: hook is called on the thread that takes or lets go a block of allocateLarge()
// mapped apart from the heap, while its pages are the process's: once they are taken (under a
// memory group, all of them), before the block is handed out, and before they go back as it is
// let go. What another thread reads of the process at those moments can be read there.
// nullptr: none.
void setLargePagesHook(void (*hook)());
// Runs that hook, where one is set (the system's unmapping of a block, and allocateLarge()).
void reachLargePagesHook();

} // namespace gb
