#pragma once

#include "platform/imagelib/memory/core/memorygroups.h"
#include "platform/imagelib/memory/core/memorytypes.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

namespace gb {

class MemoryCore;
class MemorySystem;

// What the program's processes publish of themselves in their slots (HardLimits::shareItems()).
struct ProgramItems
{
    size_t held = 0, kept = 0, keptPictures = 0, mapped = 0, wanting = 0;
    int items = 0, waiting = 0, asks = 0, takes = 0;
};

class HardLimits;

// Room claimed among the program's processes in those groups before the figures that decide it
// are read (step 1 of the protocol in memorygroups.h): an ask for an item's room, or a large
// block until it is charged. Withdrawn when dropped, or by withdraw(); nothing without a group
// (HardLimits::claim()). Move-only.
class GroupClaim
{
public:
    GroupClaim() = default;
    GroupClaim(const HardLimits &limits, MemoryClaim kind, size_t bytes);
    ~GroupClaim() { withdraw(); }
    GroupClaim(GroupClaim &&other) noexcept;
    GroupClaim &operator=(GroupClaim &&other) noexcept;
    GroupClaim(const GroupClaim &) = delete;
    GroupClaim &operator=(const GroupClaim &) = delete;

    explicit operator bool() const { return mGroups != nullptr; }
    void withdraw();
    // Withdraws that much of it (a part of a block charged), at most all of it.
    void withdraw(size_t bytes);

private:
    std::shared_ptr<const MemoryGroups> mGroups;
    MemoryClaim mKind = MemoryClaim::Ask;
    size_t mBytes = 0;
};

// The one rule that keeps the program under the memory limits that end it or fail its
// allocations where they are passed: a control group's (whose kernel kills the whole program),
// RLIMIT_AS and RLIMIT_DATA, and those a test forces in their place. The machine's own memory
// is none of them: a machine without such a limit takes what it took before. Each limit counts
// the program in its own terms, as the admission's room does (MemoryAdmission::aloneRoom()).
//
// Two checks ask it, each before memory is taken: the admission's draw past an item's room
// (MemoryAdmission::draw()), and every large block (LargeBlocks::allocate()), through which
// every picture's pixels and the codecs' large buffers go. Neither ever refuses what fits under
// every limit; where no such limit is set, both pass everything at the cost of one load. One a
// process (MemoryCore).
class HardLimits
{
public:
    // Left free under a hard limit beside all the program holds: the allocator's rounding, the
    // huge page over-mapped while a large block is placed, the kernel's own for the pages, and
    // the small allocations of the libraries, which fail where nobody hears it.
    static constexpr size_t kMargin = size_t(16) << 20;

    explicit HardLimits(MemoryCore &core);
    ~HardLimits();
    HardLimits(const HardLimits &) = delete;
    HardLimits &operator=(const HardLimits &) = delete;

    // Set by the admission whenever it reads its limits or follows what the program holds: for
    // each kind, the hard limit (0: none of that kind is set) and the room it leaves images beside
    // what the program holds apart from them (what MemoryAdmission::aloneRoom() gives, in bytes).
    // largeOwn: the large blocks that room already counts as the program's own (a picture a window
    // keeps while nothing is in the making), which the count of every large block held must not
    // take from it a second time. groupOthers: what the resident room counts beside the program
    // as the rest of its control group's (groupBeyond()). ownApart: what the program holds in
    // resident pages apart from its items and results, as the room counts it; othersAtWork:
    // whether the program's other processes there had work of their own as it was read.
    void setLimits(const MemoryLimits &hard, const MemoryLimits &room, size_t largeOwn = 0, size_t groupOthers = 0,
                   size_t ownApart = 0, bool othersAtWork = false);

    // The control groups whose limits hold the process (limitingMemoryGroup(): every limited
    // folder on the way up, the lowest limit the resident hard limit), whose count stands for what
    // the program holds wherever it is more than the process's own: the kernel kills one of a
    // folder's processes once that folder as a whole reaches its limit, whoever holds the memory.
    // No limited group (or a limit a test forces): the process is counted alone. Their files are
    // opened here once (MemoryGroups), and again only when the folders or their limits change.
    void setGroup(const MemoryGroup &group);
    // Whether such a group is counted now.
    bool groupCounted() const;
    // What those groups hold that cannot be taken back past `own`, the process's own anonymous and
    // shared pages, as the lowest limit counts it (MemoryGroups::beyond()): what the rest of the
    // groups hold, with what the program's other processes there were granted and have not
    // touched yet and the blocks they are taking; alone: without what their items in the making
    // hold, which they give back on their own. 0 with no group or when their figures cannot be
    // read. A read of each memory.stat, some microseconds.
    // othersBeside, when given, tells whether another process of the program counts there, making
    // items or not; decided, the figure without the blocks that processes with a higher number are
    // still deciding (memorygroups.h).
    // atWork, when given, whether they have work of their own (GroupView::othersAtWork()).
    size_t groupBeyond(size_t own, bool alone = false, bool *othersBeside = nullptr, size_t *decided = nullptr,
                       bool *atWork = nullptr) const;
    // Whether another process of the program in those groups has items in the making that make
    // their way (MemoryGroups::othersMakeTheirWay()).
    bool othersMakeTheirWay() const;
    // Whether one of them with a lower number waits (MemoryGroups::othersWaitBelow()).
    bool othersWaitBelow() const;
    // Whether one of them with a lower number has a take that waits (MemoryGroups::othersTakeBelow()).
    bool othersTakeBelow() const;
    // Whether one of them has work of its own (MemoryGroups::othersAtWork()).
    bool othersAtWork() const;
    // Whether that work is of one that runs (MemoryGroups::othersRunAtWork()).
    bool othersRunAtWork() const;
    // All an ask beside them is decided by, from one reading of the groups
    // (MemoryGroups::figures()); nothing without a group.
    MemoryGroups::Figures groupFigures(size_t own) const;
    // Publishes to the program's other processes in those groups what the admission holds (held,
    // what results keep of it and what of that their pictures hold, items in the making, how many
    // of them wait, how many asks wait for the others and for how much, how many takes wait for
    // them), and what the large blocks hold
    // (the results' pictures left out: they count once, as memory touched); nothing without a
    // group. mapped: what of the items' room their files mapped hold, pages of the system's cache
    // that a group's limit takes back, which this process's own checks count no more than the
    // kernel does.
    // The large blocks' figure is published under the system's lock of the large blocks
    // (MemorySystem::lockLarge()), held by the caller of shareLargeLocked(), so that the last
    // figure stands whichever thread made it.
    void shareItems(const ProgramItems &items);
    void shareLargeLocked(size_t large);

    // Whether images holding imagesHold bytes in all (what the admission grants) stay within the
    // room every hard limit leaves them.
    bool roomHolds(size_t imagesHold) const;

    // Whether the process, taking `more` bytes beyond what it holds now, stays under every hard
    // limit less a margin for the allocator and the kernel. What it holds is read from the system
    // (its anonymous resident pages, its mappings, its data: /proc/self/statm, a few
    // microseconds), which sees what no count does; under a control group's limit, with what the
    // rest of the group holds now (groupBeyond()), whose growth since the room was read
    // takes from that room. A control group counts a page only once it is
    // touched, so that a block just mapped is not seen yet: under it, the large blocks images hold
    // (imagesHold) count too, within the room the limit leaves them beside the rest; and beside
    // other processes of the program there, all that its items were granted and have not touched
    // yet, which they may take unchecked (memorygroups.h). Without
    // readProcess only that count is asked: for a block from the heap, a few hundred nanoseconds
    // where a read of the system's figures takes microseconds, and far within the margin.
    bool leave(size_t more, size_t imagesHold, bool readProcess = true);
    // What leave() finds for a large block claimed among the program's processes in the
    // groups (GroupClaim), as GroupView::Room says: room, room once blocks that processes with a
    // higher number are still deciding are decided (the caller may look again shortly, its claim
    // kept), room once what it may wait for has ended, room only once it gives way, or none.
    // ownRest: what of `more` is the rest of a block of this thread's item, counted among the
    // item's blocks already (one being charged, looked at again): counted within the item's
    // room as it was when the block was checked, not twice.
    GroupView::Room room(size_t more, size_t imagesHold, bool readProcess = true, size_t ownRest = 0);
    // What a draw past an item's room finds (GroupView::draw()): images holding imagesHold bytes
    // within the room every hard limit leaves them (roomHolds()) beside what the rest of the
    // memory groups hold now past what the room counted of them, where other processes of the
    // program count there: their items in the making, their claims still being decided, and what
    // anyone took since the room was read; alone: what the item holds with the draw, for whether
    // it fits once it gives way. A read of the system's figures; Fits without a group, or with none
    // of those processes, where imagesHold fits the room.
    GroupView::Room groupRoomHolds(size_t imagesHold, size_t alone);

    // Whether any hard limit is set (the checks then cost a read of /proc).
    bool set() const;

    // Under a hard limit, gives back to the system what the allocator keeps of freed memory
    // (malloc_trim(): the free pages of its heaps, and the main heap's top, which a limit of
    // mappings counts as long as it is mapped), before anything is refused for lack of room:
    // true when it was asked, so that the room is worth reading again. A millisecond or so;
    // nothing, false, without a hard limit.
    bool giveBackFreeHeap();

    // Claims bytes among the program's processes in the groups (step 1 of the protocol); an
    // empty claim without a group.
    GroupClaim claim(MemoryClaim kind, size_t bytes) const;

    // What the process's items were granted, as last published (shareItems()), their results'
    // and mapped files' room aside; read without a lock.
    size_t itemsGranted() const { return mItemsGranted.load(std::memory_order_relaxed); }

private:
    friend class GroupClaim;
    // The groups counted now, or none.
    std::shared_ptr<const MemoryGroups> countedGroups() const;
    // The lock of the large blocks held.
    void publishLarge(const MemoryGroups &groups);
    GroupView::Block blockOf(const size_t held[3], size_t more, size_t imagesHold, size_t counted, size_t roomWithOwn,
                             size_t ownRest) const;
    GroupView::Room processLeaves(size_t more, size_t imagesHold, size_t counted, size_t roomWithOwn, size_t ownRest);

    MemoryCore &mCore;
    MemorySystem &mSystem;
    std::atomic<bool> mSet{false};
    std::atomic<size_t> mLimit[3] = {}; // 0: none of that kind
    std::atomic<size_t> mRoom[3] = {SIZE_MAX, SIZE_MAX, SIZE_MAX};
    std::atomic<size_t> mLargeOwn{0};
    std::atomic<size_t> mGroupOthers{0}, mOwnApart{0};
    std::atomic<bool> mOthersAtWork{false};
    // What the admission has granted for items in the making (its results kept left out, and
    // what their files mapped hold of it), as it last shared it under a memory group
    // (shareItems()); what its finished results keep, and what of that their pictures hold
    // among the large blocks; and what the large blocks held as last shared (shareLarge()).
    std::atomic<size_t> mItemsGranted{0}, mItemsKept{0}, mKeptPictures{0}, mLargeShared{0};
    // The limited control groups over the process, replaced when the folders or their limits
    // change, read and replaced under the lock; mGroupCounted tells without the lock whether
    // any is counted.
    mutable std::mutex mGroupMutex;
    std::shared_ptr<const MemoryGroups> mGroups;
    std::atomic<bool> mGroupCounted{false};
};

} // namespace gb
