#pragma once

#include "platform/imagelib/memory/core/groupview.h"
#include "platform/imagelib/memory/core/memorysystem.h"
#include "platform/imagelib/memory/core/memorytypes.h"

#include <atomic>
#include <mutex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gb {

// The control groups whose limits hold this process (MemoryGroup::limited), read through the
// system (GroupReadings: their memory.stat files kept open, the table): the kernel fails a charge, and kills one of a folder's
// processes, once any folder on the way up reaches its limit, whoever below it holds the
// memory. So a parent whose limit is higher than the process's own group, or the same, is
// filled as well by a sibling group, and each folder leaves the program its limit less what
// that folder holds that cannot be taken back (memoryGroupHeld()); the room is the least of
// them. The one owner of that rule, and of the protocol below. Made where the admission reads
// the limits; read before every large block. Empty (no folder) where no group over the process
// is limited.
//
// Several processes of the program in one folder count one another too. The kernel sees a page
// only once it is touched, so what another process was granted for its items and has not
// touched yet, or is charging for a block at this moment, is not in memory.stat, and two
// processes that read the same figure would both take. So the user's processes of the program
// share a table (MemoryTable, memorytable.h: where it lives and when it is trusted), one slot a
// process naming the limited folders it counts in, where each publishes what its items were
// granted (share()), what its large blocks hold (shareLarge()), and its claims still being
// decided (claim()): an ask for an item's room, and large blocks being checked and charged.
// Nothing in it is locked. No process waits for another to let go of anything: one stopped
// (Ctrl+Z, a debugger, a freezer) or killed between any two of its steps makes the others wait
// only for memory it holds or claims, and only work that hears the call-off waits so; a start
// and an exit are a store or two.
//
// The protocol. A process takes room beside the others (an item's grant, a large block, a draw
// past an item's room) in three steps:
//   1. it adds its claim to its slot, a sequentially consistent read-modify-write;
//   2. it reads every other slot, then the groups' memory.stat (sequentially consistent loads);
//   3. where all of it fits, it takes the room: an ask's grant is stored as held before the
//      claim is withdrawn; a block is mapped and charged a part at a time, each part stored
//      among its large blocks before it is taken off the claim. A draw past an item's room is
//      claimed both as an ask and as a block, since what its item takes next may be taken
//      unchecked (a codec's own buffers), and is stored as held before its claims go. Where it
//      fits only without the claims of processes with higher numbers, it
//      keeps its claim and looks again shortly (work that hears the call-off only; the window's
//      thread counts them as taken, and never waits). Otherwise it withdraws its claim, and
//      waits, gives way or is refused as the rule of waits says (groupview.h): its wait is
//      published in its slot before the figures that decide it are read, and a process waits
//      only for what ends without it.
// Two never both take on one figure: the claims and the loads of every process fall in one
// total order. Of two processes P and Q that claim at once, say P's load of Q's slot comes
// before Q's claim; Q's claim, and Q's loads after it, then come after P's claim, so Q sees P's.
// Of any number that claim at once (four, as two), the one whose claim came last saw every
// other claim, and takes only if all of them fit together. One of them goes rather than all
// withdrawing: each that finds claims in its way withdraws unless all of those are of higher
// numbers, which withdraw in turn since a lower one's is in their way; the lowest among them
// goes once the higher ones have decided, and since no process waits for a lower one, the
// waits form no cycle.
// What each process may still take unchecked is what its items were granted and have not
// touched, and the others count it (Count::Now), but not while all its items wait, which touch
// nothing: one that goes on publishes so before its take's claim (step 1). Its finished results
// kept are memory touched, which the groups' charge shows: they count there, once. A process counts its
// own too, in every check of a block, whenever another process of the program counts in its
// groups, whether or not that one makes items: the room alone, which its grants were counted in,
// takes the others' finished results and items as given back and lets a first ask go whatever
// its size, while the memory they keep stays theirs.
// A process stopped or killed between two steps: before 1 nothing of it is published; between 1
// and 3 its claim counts as taken (it may have read before the others claimed, found room, and
// be about to take it), so the others count it and those with lower numbers may wait for it to
// decide, hearing the call-off; until it is known stopped (GroupView::kKnownStopped), when its
// claim counts for nothing. So what it takes in 3 stands only on a reading begun within
// GroupView::kDecidedFresh of the take's store, which no other can have taken it for stopped
// in: a take stored later is given back and decided anew before any of it is touched, and a
// block charged part by part looks again, and so beats, once as long has passed since its last
// reading. Its stores in 3 are ordered so that a reader that misses the one
// sees the other: held is stored before the ask goes, and a reader loads the claims first; a
// part of a block is charged before it is stored as large and before it leaves the claim, and a
// reader loads the claims first and memory.stat last. A reader in the middle counts a part
// twice at most (32 MB), never not at all. A killed process's slot stops counting once its process is gone, a zombie
// included (its slot's lock goes with it, memorytable.h). "Higher numbers" are the order
// every two processes agree on whatever their pid namespaces (OtherSlot::higher).
//
// Processes of other users in the same group are counted by what the kernel has charged them
// alone. A process of this user without a slot (no table could be had, every file of it full,
// or it was cut: memorytable.h), which the others cannot count, takes room only once it is the
// first copy of the program in its groups to have started, and waits for those before it
// (others()); one that cannot read a file of the table counts the others as holding all the
// room the groups leave.
class MemoryGroups
{
public:
    // tablePath: where the table lives; empty: the user's (MemoryTable::openTheUsers()).
    MemoryGroups(MemorySystem &system, const MemoryGroup &group, const std::string &tablePath = {});
    ~MemoryGroups();
    MemoryGroups(const MemoryGroups &) = delete;
    MemoryGroups &operator=(const MemoryGroups &) = delete;

    bool empty() const { return mFolders.empty(); }
    // The system it reads from.
    MemorySystem &system() const { return mSystem; }
    // The lowest of their limits (0: none), against which the room is counted.
    size_t limit() const { return mLimit; }
    // Whether group names the same folders with the same limits.
    bool same(const MemoryGroup &group) const;
    // Takes what earlier groups of the same folders learnt of the others in the member lists
    // (the copies of namespaces below seen there), so that groups opened anew in their place
    // still tell a killed one's slot ended.
    void learnFrom(const MemoryGroups &earlier) const;
    // Whether this process and the others count one another through a table it trusts (its
    // slot taken).
    bool shared() const;

    // How the program's other processes in the groups are counted:
    //   - Now: as they stand, with what their items were granted and have not touched yet,
    //     which they may touch at any moment, and the blocks they are taking: what a take is
    //     checked against;
    //   - Alone: without their items in the making, which end on their own: what the room
    //     counts, so that a picture that would fit once they end is not refused for them but
    //     waits for them (othersMakeTheirWay()).
    enum class Count { Now, Alone };
    // The groups as read now (GroupView, which holds the rule that decides on them): each
    // folder's memory.stat less own, the process's own anonymous and shared pages, and the
    // others in the table, read before memory.stat, so that a block whose claim is gone by
    // then is charged by then. Alone: the table read again after memory.stat
    // (GroupView::around()), so that what the others' items take or give back while it is
    // read is never counted as theirs apart from their work: the room it gives is what they
    // leave once their work ends, never less, and every take is checked against the groups
    // now. Read after own, so that pages the process touches meanwhile count as others'
    // (never too few). A read of each memory.stat, some microseconds each.
    GroupView view(size_t own, Count order = Count::Now) const;

    // What the groups hold past `own`, as the lowest limit counts it (GroupView::beyond()):
    // the lowest limit less own and this is the least room any folder leaves. othersBeside,
    // when given, tells whether another process of the program counts in these groups (its
    // slot in the table), with items in the making or not; decided, when given, what they
    // hold Now without the claims still being decided by processes with a higher number than
    // this one (step 3). Every claim counted Now counts at no less than its take.
    // atWork, when given: whether they have work of their own (GroupView::othersAtWork()).
    size_t beyond(size_t own, Count count = Count::Now, bool *othersBeside = nullptr, size_t *decided = nullptr,
                  bool *atWork = nullptr) const;

    // Whether another process of the program has items in the making not all waiting, and
    // whether one with a lower number waits (GroupView).
    bool othersMakeTheirWay() const;
    bool othersWaitBelow() const;
    bool othersTakeBelow() const;
    bool othersAtWork() const;
    // Whether that work is of one that runs (GroupView::othersRunAtWork()).
    bool othersRunAtWork() const;

    // What the program's other processes in a folder were granted (the most over the folders)
    // and are asking for now, whether their items make their way or wait for room: room an
    // item of this one is granted beside, so that two processes do not both start items that
    // could only be made one at a time, each taking part of its room and waiting for the rest.
    // decided, when given: the same without the claims of processes with a higher number;
    // staying, when given: what of it and of their finished results stays while this one
    // waits (GroupView::Count::Later).
    size_t othersGranted(size_t *decided = nullptr, size_t *staying = nullptr) const;

    // All an ask is decided by, from one reading of the groups (the slots, each memory.stat,
    // the slots again): what the rest of them holds beside `own`, without what the others'
    // items in the making hold (beyond, Count::Alone) and with what they were granted and have
    // not touched (beyondNow, Count::Now), and othersGranted()'s figures. Read apart, a copy
    // that ended between two reads would count in one figure and not in the other.
    struct Figures
    {
        size_t beyond = 0, beyondNow = 0, granted = 0, decided = 0, staying = 0;
        bool waitBelow = false, atWork = false, takeWaits = false, takeBelow = false;
        bool runAtWork = false; // of atWork, work of one that runs (GroupView::othersRunAtWork())
        bool stoppedAtWork = false; // and of one known stopped (GroupView::othersStoppedAtWork())
        bool beside = false; // any other process of the program is counted in the groups
    };
    Figures figures(size_t own) const;

    // Publishes what this process's admission holds (granted, kept results included) and what
    // of it its finished results keep, how many items it makes and how many of them wait for
    // room, how many asks wait for the others and for how much, and how many takes wait
    // (memorytable.h); and what its large blocks hold (those of its finished results left out).
    void share(size_t held, size_t kept, int items, int waiting, int asks, size_t wanting, int takes) const;
    void shareLarge(size_t large) const;
    // Step 1 of the protocol, and its undoing: bytes claimed for an ask or for large blocks.
    void claim(MemoryClaim kind, size_t bytes) const;
    void withdraw(MemoryClaim kind, size_t bytes) const;

private:
    struct Folder
    {
        std::string path;
        size_t limit = 0;
        bool v2 = false;
        uint64_t id = 0; // in the table
    };
    // What the program's other processes in a folder hold, read from the table.
    GroupView::Others others(const Folder &folder) const;
    // Whether a copy of the program that comes before this one, and lives, has no slot among
    // those of this one's table (readSlots(), read only where such a copy is).
    bool unknownBefore(const std::function<std::vector<OtherSlot>()> &readSlots) const;
    // The copies that come before this one as the member lists name them, read again now and
    // then (kCopiesReadAgain).
    std::vector<ProgramCopy> copiesBefore() const;
    // The steady clock in microseconds, what a slot's beat is told in.
    uint64_t now() const;

    MemorySystem &mSystem;
    std::vector<Folder> mFolders;
    size_t mLimit = 0;
    std::unique_ptr<GroupReadings> mReadings;
    // The copies that started before this one (unknownBefore()), read once; those that ended
    // are let go. Never held across a call of the system's.
    mutable std::mutex mEarlierMutex;
    mutable bool mEarlierRead = false;
    mutable uint64_t mEarlierReadAt = 0;
    static constexpr uint64_t kCopiesReadAgain = 20000; // as often as a wait looks again
    mutable std::vector<ProgramCopy> mEarlier;
    // When the copies of pid namespaces below this one's that the member lists named once
    // started (the last kSeenBelow): one they no longer name has ended, or left the groups,
    // and its slot counts for nothing here (readOtherSlots()), even where no lock tells it.
    static constexpr size_t kSeenBelow = 64;
    mutable std::vector<uint64_t> mSeenBelow;
    // Adds a start to mSeenBelow (its lock held), the oldest gone past kSeenBelow.
    void seeBelow(uint64_t started) const;
};

// The slots of the program's other live processes counted in folder, as this one reads them
// (MemoryGroups): each figure at most cap (and kept at most held), in no order, whose number
// is higher by the order every two processes agree on; none where the table no longer stands.
// Folder 0: the slots of every folder.
// Each slot read is a point of the system's (MemoryPoint::SlotRead), where one is given.
// below: the copies of pid namespaces below this one's, as its groups' member lists name them
// (ProgramCopies), which come before it; gone: when those they named once but no longer started,
// whose slots are left out.
std::vector<OtherSlot> readOtherSlots(SharedSlots &slots, uint64_t folder, size_t cap, MemorySystem *system = nullptr,
                                      const std::vector<ProgramCopy> &below = {}, const std::vector<uint64_t> &gone = {});
// Every taken slot of the table but this process's, ready or not, with whose it is (its pid,
// and when ready its start and pid namespace), the figures left out.
std::vector<OtherSlot> takenSlots(SharedSlots &slots);
// What this process writes in its slot, for the others to read (nothing where it has none):
// its figures (MemoryGroups::share()), what its large blocks hold, and its claims, each claim
// one sequentially consistent step.
void shareInSlot(SharedSlots &table, size_t held, size_t kept, int items, int waiting, int asks, size_t wanting, int takes);
void shareLargeInSlot(SharedSlots &table, size_t large);
void claimInSlot(SharedSlots &table, MemoryClaim kind, size_t bytes);
// Tells the others that this process runs, as of now (GroupView::kKnownStopped).
void beatInSlot(SharedSlots &table, std::chrono::steady_clock::time_point now);
void withdrawInSlot(SharedSlots &table, MemoryClaim kind, size_t bytes);

} // namespace gb
