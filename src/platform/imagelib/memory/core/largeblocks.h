#pragma once

#include <atomic>
#include <cstddef>

namespace gb {

class MemoryCore;
class MemorySystem;

// The large blocks of one process (allocateLarge(), largememory.h): what they hold, and every
// take of one, checked under the hard limits (HardLimits) and, under a memory group, claimed
// among the program's processes there and charged a part at a time before it is handed out.
// One a process (MemoryCore); the memory itself is the system's (MemorySystem::mapLarge()).
class LargeBlocks
{
public:
    explicit LargeBlocks(MemoryCore &core);
    LargeBlocks(const LargeBlocks &) = delete;
    LargeBlocks &operator=(const LargeBlocks &) = delete;

    // A block of `bytes` (allocateLarge()), or null where it cannot be had, or would take the
    // process past a hard limit and may not wait for it (MemoryAdmission::waitForOtherItems()):
    // every refusal is noted on the calling thread (MemoryThread::refused).
    // lookedAgain: a block given up once as it was charged (see allocate()) is not again.
    void *allocate(size_t bytes, bool lookedAgain = false);
    void free(void *block, size_t bytes);
    // Whether `bytes` more taken outside the blocks (an encoder's output as it grows) leave
    // every hard limit room beside the blocks held: checked as a block is, so that where it
    // fits once what it may wait for has ended it waits, or its item gives way to be made
    // again, rather than fail a picture that fits once another copy's work is done. False
    // where it may not wait, the refusal noted as a block's. readProcess: HardLimits::room().
    bool roomFor(size_t bytes, bool readProcess);

    // The blocks taken since the process started, what they hold now (footprint()) and the most
    // they held at once since the last takePeak() (raised by noteHeld() beside them).
    size_t count() const { return mCount.load(std::memory_order_relaxed); }
    size_t held() const { return mHeld.load(std::memory_order_relaxed); }
    size_t takePeak();
    void noteHeld(size_t more);
    // What of held() is mapped apart from the heap, and what the blocks mapped then may have
    // held at most from a moment (its mark, mappedMark()) until now (LargeBlocksMapped).
    size_t mapped() const;
    size_t mappedMark() const { return mMappedOut.load(std::memory_order_acquire); }
    size_t mappedSince(size_t mark) const { return mMappedIn.load(std::memory_order_acquire) - mark; }
    // What blocks checked under the hard limits take that the system's figures may not show
    // yet: those being allocated, and what those counted held are still to be charged.
    size_t unseen() const
    {
        return mAllocating.load(std::memory_order_acquire) + uncharged();
    }
    // Of those, what blocks had and still being charged, part by part, have left to charge.
    size_t uncharged() const { return mUncharged.load(std::memory_order_acquire); }

    // What a block of `bytes` holds once touched (its last huge page whole), and the length it
    // is mapped with.
    static size_t footprint(size_t bytes);
    static size_t mappedLength(size_t bytes);
    static constexpr size_t kHugePage = size_t(2) << 20;

private:
    struct Allocating;
    void countHeld(size_t bytes, size_t uncharged = 0);
    void charged(size_t bytes);
    void countFreed(size_t bytes);
    void countUnmapped(size_t bytes);
    void publish();
    void *refused(size_t bytes);

    MemoryCore &mCore;
    MemorySystem &mSystem;
    std::atomic<size_t> mCount{0};
    std::atomic<size_t> mHeld{0}, mPeak{0};
    // The part of mHeld mapped apart from the heap, as two counts that only grow: the lengths of
    // the blocks ever counted mapped, and of those ever let go. Their difference is what is
    // mapped now; kept apart, a reader can bound what was mapped at any moment between two
    // reads (LargeBlocksMapped).
    std::atomic<size_t> mMappedIn{0}, mMappedOut{0};
    // What blocks being allocated now take, from their check under the hard limits until they
    // are counted held: the system's figures do not show them yet.
    std::atomic<size_t> mAllocating{0};
    // Under a memory group's limit, what the blocks counted held are still to be charged: the
    // program's other processes count it by the block's claim until it is, and not among the
    // large blocks held, which they take off what its items were granted and have not touched.
    std::atomic<size_t> mUncharged{0};
};

} // namespace gb
