#include "platform/imagelib/memory/core/largeblocks.h"

#include "platform/imagelib/memory/core/memorycore.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

namespace gb {

namespace {

constexpr size_t kSmallPage = 4096;
// A part of a block charged this long after its check or the part before it began: the process
// was held meanwhile (stopped, or not run), and what its check found may no longer be so. Parts
// come every few milliseconds while it runs.
constexpr std::chrono::milliseconds kChargeHeld{100};

} // namespace

// A block counted as being allocated, from its check under the hard limits until it is had
// (counted held first, so that it is never missed) or not; under a memory group's limit a mapped
// block is claimed among the program's processes for as long (GroupClaim).
struct LargeBlocks::Allocating
{
    LargeBlocks &blocks;
    size_t bytes = 0;
    size_t before = 0; // what the blocks counted before it take
    GroupClaim claim;
    explicit Allocating(LargeBlocks &owner) : blocks(owner) {}
    ~Allocating() { release(); }
    // Counts a block of footprint bytes. One atomic step orders the blocks asked for at once,
    // and the checks follow that order, so of two threads that race for the last room one gets
    // it and never both.
    void count(size_t footprint, bool mapped)
    {
        before = blocks.mAllocating.fetch_add(footprint, std::memory_order_acq_rel);
        bytes = footprint;
        if (mapped && blocks.mCore.hard.groupCounted())
            claim = blocks.mCore.hard.claim(MemoryClaim::Block, footprint);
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
            blocks.mAllocating.fetch_sub(std::exchange(bytes, 0), std::memory_order_acq_rel);
    }
};

LargeBlocks::LargeBlocks(MemoryCore &core)
    : mCore(core)
    , mSystem(core.system)
{
}

size_t LargeBlocks::mappedLength(size_t bytes)
{
    // A tail of half a huge page or more gets a whole one, which costs at most twice what it
    // holds; a shorter one stays on small pages, so that a buffer never holds more than half a
    // huge page that it does not use.
    const size_t tail = bytes & (kHugePage - 1);
    if (tail >= kHugePage / 2)
        return bytes - tail + kHugePage;
    return (bytes + kSmallPage - 1) & ~(kSmallPage - 1);
}

size_t LargeBlocks::footprint(size_t bytes)
{
    return bytes < kHugePage ? bytes : mappedLength(bytes);
}

size_t LargeBlocks::takePeak()
{
    return mPeak.exchange(mHeld.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void LargeBlocks::noteHeld(size_t more)
{
    const size_t held = mHeld.load(std::memory_order_relaxed) + more;
    size_t peak = mPeak.load(std::memory_order_relaxed);
    while (held > peak && !mPeak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
}

size_t LargeBlocks::mapped() const
{
    const size_t out = mMappedOut.load(std::memory_order_acquire);
    return mMappedIn.load(std::memory_order_acquire) - out;
}

// Under a memory group's limit the program's other processes there count what the large blocks
// hold (HardLimits::shareLarge()): their pages are charged as they are taken. Published in the
// order of the changes, whichever thread made them, so that the last figure stands.
void LargeBlocks::publish()
{
    if (!mCore.hard.groupCounted())
        return;
    mSystem.lockLarge();
    const size_t held = mHeld.load(std::memory_order_acquire);
    const size_t uncharged = mUncharged.load(std::memory_order_acquire);
    mCore.hard.shareLargeLocked(held > uncharged ? held - uncharged : 0);
    mSystem.unlockLarge();
}

// uncharged: what of the block is still to be charged, published once it is (charged()).
void LargeBlocks::countHeld(size_t bytes, size_t uncharged)
{
    if (bytes >= kHugePage)
        mMappedIn.fetch_add(mappedLength(bytes), std::memory_order_acq_rel);
    mUncharged.fetch_add(uncharged, std::memory_order_acq_rel);
    mHeld.fetch_add(footprint(bytes), std::memory_order_acq_rel);
    noteHeld(0);
    publish();
}

void LargeBlocks::charged(size_t bytes)
{
    mUncharged.fetch_sub(bytes, std::memory_order_acq_rel);
    mCore.admission.noteOwnTouch();
    publish();
}

// What the blocks hold goes down before a block's pages go back: the program's other processes
// in its memory groups then count the room of the item that held it as charged, or as granted and
// not touched (HardLimits::shareLarge()), never as neither. Among the blocks mapped it stays until
// its pages have gone back (countUnmapped(), see allocate()).
void LargeBlocks::countFreed(size_t bytes)
{
    mHeld.fetch_sub(footprint(bytes), std::memory_order_acq_rel);
    publish();
}

void LargeBlocks::countUnmapped(size_t bytes)
{
    if (bytes >= kHugePage)
        mMappedOut.fetch_add(mappedLength(bytes), std::memory_order_acq_rel);
}

void *LargeBlocks::refused(size_t bytes)
{
    ++mSystem.thread().refused;
    if (mSystem.traced())
        mSystem.trace("refused", bytes);
    return nullptr;
}

bool LargeBlocks::roomFor(size_t bytes, bool readProcess)
{
    MemoryAdmission &admission = mCore.admission;
    MemoryAdmission::TakeWait wait(admission);
    for (int looks = 0;;) {
        if (!mCore.hard.set())
            return true;
        wait.look(0);
        const GroupView::Room room = mCore.hard.room(bytes, mHeld.load(std::memory_order_acquire), readProcess);
        if (room == GroupView::Room::Fits)
            return true;
        if (room == GroupView::Room::FitsOnceOthersDecide && admission.waitForOthersToDecide(looks++))
            continue;
        looks = 0;
        if (!admission.waitForOtherItems(room, wait)) {
            refused(bytes);
            return false;
        }
    }
}

void *LargeBlocks::allocate(size_t bytes, bool lookedAgain)
{
    const size_t length = mappedLength(bytes);
    if (bytes >= kHugePage && (length < bytes || length > SIZE_MAX - kHugePage))
        return refused(bytes);
    // What the limits leave no room for now waits for the program's other items where they
    // give back what it lacks, its wait published (MemoryAdmission::waitForOtherItems()), and
    // is refused, or gives way, where they do not. Under a memory group's limit a mapped block
    // is claimed among the program's processes in the group before it is checked, and stays
    // claimed until it is charged and counted held (memorygroups.h): two that read the same
    // figure would both take. Where only blocks that processes with a higher number still
    // decide are in its way, it looks again shortly, holding its claim, where its work hears
    // the call-off; the claim is withdrawn while the block waits for room.
    const bool mapped = bytes >= kHugePage;
    MemoryAdmission &admission = mCore.admission;
    Allocating allocating(*this);
    MemoryAdmission::TakeWait wait(admission);
    // What of it is past its item's room is counted as being checked, as it is among the blocks
    // being allocated, until it is the item's (noteItemBlock()) or waits: a draw of another
    // item checked meanwhile counts it.
    const MemoryThread &t = mSystem.thread();
    const size_t pastRoom = t.item ? footprint(bytes) - std::min(footprint(bytes), t.roomLeft()) : 0;
    // When the reading that decided it began (GroupView::kDecidedFresh).
    auto decided = mSystem.now();
    for (int looks = 0;;) {
        if (!mCore.hard.set())
            break;
        if (allocating.bytes == 0)
            allocating.count(footprint(bytes), mapped);
        wait.look(pastRoom);
        decided = mSystem.now();
        // Under the hard limits, whether the block counted fits beside what the process holds
        // and the large blocks held, and beside the blocks being allocated before it. A block
        // from the heap is checked against the count alone.
        const GroupView::Room room =
            mCore.hard.room(allocating.before + allocating.bytes, mHeld.load(std::memory_order_acquire), mapped);
        if (room == GroupView::Room::Fits)
            break;
        if (room == GroupView::Room::FitsOnceOthersDecide && admission.waitForOthersToDecide(looks++))
            continue;
        allocating.release();
        wait.checking(0);
        looks = 0;
        if (!admission.waitForOtherItems(room, wait))
            return refused(bytes);
    }
    wait.end();
    const auto checked = mSystem.now();
    if (!mapped) {
        void *p = mSystem.allocateSmall(bytes == 0 ? 1 : bytes);
        if (!p)
            return refused(bytes);
        countHeld(bytes);
        admission.noteItemBlock(mSystem.thread(), ptrdiff_t(footprint(bytes)));
        if (mSystem.traced())
            mSystem.trace("block", bytes);
        return p;
    }
    // Counted held and mapped before any of its pages is taken, and from the very moment it
    // stops being counted as being allocated: a read of what the process holds never finds
    // its pages outside the large blocks, which would count them as the program's own apart
    // from its images and take them from every image's room, once as the program's and once
    // as the block's (MemoryAdmission's room). Under a memory group the pages are all taken
    // below, before the block is handed out, and the others count the block by its claim
    // until they are: it is published among the large blocks held only as it is charged.
    const bool grouped = mCore.hard.groupCounted();
    size_t uncharged = grouped ? footprint(bytes) : 0;
    countHeld(bytes, uncharged);
    allocating.counted();
    // Its item's from then on as well: what a draw of another of the process's items finds past
    // their rooms must not miss a block whose pages are still being charged.
    admission.noteItemBlock(mSystem.thread(), ptrdiff_t(footprint(bytes)));
    wait.checking(0);
    // Not had after all (not mapped, or given up as it was charged): nothing of it is counted,
    // its pages gone back before it leaves the blocks mapped.
    const auto forget = [&](void *mappedBlock) {
        charged(uncharged);
        countFreed(bytes);
        if (mappedBlock)
            mSystem.unmapLarge(mappedBlock, length);
        countUnmapped(bytes);
        admission.noteItemBlock(mSystem.thread(), -ptrdiff_t(footprint(bytes)));
    };
    void *block = mSystem.mapLarge(length);
    if (!block) {
        forget(nullptr);
        return refused(bytes);
    }
    // A group counts a page only once it is touched, so that the other processes of the group
    // would not see this block until it is filled, seconds later for an encoder's coefficients,
    // and could take its room meanwhile: under a group's limit it is charged now, while what
    // the check found is still so. A part at a time: each part charged is published among the
    // large blocks held and taken off the block's claim, so that the others, who read no lock,
    // count no more than a part twice (in memory.stat and in the claim) while the block is
    // charged, which for a picture of 300 MB takes a tenth of a second and more.
    if (grouped) {
        constexpr size_t kPart = size_t(32) << 20;
        auto looked = checked; // its check, then the start of the part before
        auto read = decided;   // its check's reading, then its last look again
        for (size_t done = 0; done < length;) {
            // Held between two parts, the process looks again: a copy of the program that could
            // not count this block's claim (it shares no table with this one and cannot see its
            // pid) may have started meanwhile and taken the rest. Where the groups would not leave
            // what is still to be charged even once the others' work has ended (the copies that
            // can count the claim left it room), the block is given up, nothing of it kept, and
            // asked for again as any block is: it waits, or its item gives way.
            // Once: the block asked for again is charged as it comes; but after any hold long
            // enough for the others to take this process for stopped, and its claim for nothing
            // (GroupView::kDecidedFresh), what is left to charge must fit beside all they took
            // meanwhile, the claims they are deciding among it: nothing of it is kept otherwise.
            // A reading that looks again beats as well, which keeps the claim on the rest counted
            // while a long block is charged where no thread beats for the process.
            const auto now = mSystem.now();
            const bool stale = now - read > std::chrono::microseconds(GroupView::kDecidedFresh);
            if ((!lookedAgain && now - looked > kChargeHeld) || stale) {
                const auto lookAgain = [&] {
                    looked = read = mSystem.now();
                    return mCore.hard.room(uncharged, mHeld.load(std::memory_order_acquire) - uncharged, true, uncharged);
                };
                GroupView::Room room = lookAgain();
                for (int looks = 0; stale && room == GroupView::Room::FitsOnceOthersDecide
                                    && admission.waitForOthersToDecide(looks++);)
                    room = lookAgain();
                if (room == GroupView::Room::GivesWay || room == GroupView::Room::FitsOnceOthersIdle
                    || room == GroupView::Room::Lacks || (stale && room != GroupView::Room::Fits)) {
                    if (mSystem.traced())
                        mSystem.trace("given up", uncharged);
                    forget(block);
                    allocating.release();
                    return allocate(bytes, true);
                }
            } else {
                looked = now;
            }
            const size_t part = std::min(kPart, length - done);
            mSystem.chargeLarge(static_cast<uint8_t *>(block) + done, part);
            done += part;
            const size_t published = std::min(part, uncharged);
            uncharged -= published;
            charged(published);
            allocating.claim.withdraw(part);
        }
        charged(uncharged);
    }
    mCount.fetch_add(1, std::memory_order_relaxed);
    if (mSystem.traced())
        mSystem.trace("large", bytes);
    return block;
}

void LargeBlocks::free(void *block, size_t bytes)
{
    if (!block)
        return;
    countFreed(bytes);
    if (bytes < kHugePage) {
        mSystem.freeSmall(block);
    } else {
        // Among the blocks mapped until its pages have gone back (see allocate()).
        mSystem.unmapLarge(block, mappedLength(bytes));
        countUnmapped(bytes);
    }
    // A block its item let go on its own thread leaves its room to the item again, once its
    // pages are gone: until then they are among the blocks mapped, which the process's own
    // part leaves out, so that its item's room and what it holds past it are all that count
    // them. Told before, a draw of another item found the pages counted nowhere.
    mCore.admission.noteItemBlock(mSystem.thread(), -ptrdiff_t(footprint(bytes)));
}

} // namespace gb
