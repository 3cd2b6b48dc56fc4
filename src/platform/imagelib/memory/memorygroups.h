#pragma once

#include "platform/imagelib/memory/memorylimit.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace gb {

// The control groups whose limits hold this process (MemoryGroup::limited), with their
// memory.stat files kept open: the kernel fails a charge, and kills one of a folder's
// processes, once any folder on the way up reaches its limit, whoever below it holds the
// memory. So a parent whose limit is higher than the process's own group, or the same, is
// filled as well by a sibling group, and each folder leaves the program its limit less what
// that folder holds that cannot be taken back (memoryGroupHeld()); the room is the least of
// them. The one owner of that rule. Made where the admission reads the limits; read before
// every large block. Move-only; empty (no folder) where no group over the process is limited.
//
// Several processes of the program in one folder count one another too. The kernel sees a
// page only once it is touched, so what another process was granted for its items in the
// making and has not touched yet is invisible in memory.stat, and two processes that read the
// same figure both took. Each folder has a small table shared by the program's processes in
// it (a file in /dev/shm named by the folder), one slot a process, where each publishes what
// its items in the making were granted (share()) and what of it its large blocks hold
// (shareLarge()); the slots of processes that have ended are ignored. A large block's check
// and its taking are one step among them (Step, a lock on the tables), so that of two that
// read the same figure the second sees the first's block.
class MemoryGroups
{
public:
    MemoryGroups() = default;
    explicit MemoryGroups(const MemoryGroup &group);
    ~MemoryGroups();
    MemoryGroups(const MemoryGroups &) = delete;
    MemoryGroups &operator=(const MemoryGroups &) = delete;

    bool empty() const { return mFolders.empty(); }
    // The lowest of their limits (0: none), against which the room is counted.
    size_t limit() const { return mLimit; }
    // Whether group names the same folders with the same limits, opened by this process (a
    // forked child makes its own: its slots and its locks are not its parent's).
    bool same(const MemoryGroup &group) const;

    // How the program's other processes in the groups are counted:
    //   - Now: as they stand, with what their items were granted and have not touched yet,
    //     which they may touch at any moment: what a take is checked against;
    //   - Alone: without their items in the making, which end on their own: what the room
    //     counts, so that a picture that would fit once they end is not refused for them but
    //     waits for them (othersMakeTheirWay()).
    enum class Count { Now, Alone };
    // What the groups hold past `own`, the process's own anonymous and shared pages, as the
    // lowest limit counts it: the most, over the folders, of what the rest of that folder
    // holds less what its limit lies above the lowest. The lowest limit less own and this is
    // the least room any folder leaves. Read after own, so that pages the process touches
    // between the two reads count as others' (never too few). A folder whose figures cannot
    // be read counts for nothing; 0 with no folder. A read of each memory.stat, some
    // microseconds each. othersMaking, when given, tells whether another process of the
    // program there has items in the making.
    size_t beyond(size_t own, Count count = Count::Now, bool *othersMaking = nullptr) const;

    // Whether another process of the program in these groups has items in the making that are
    // not all waiting for room: what it holds will be given back, so a take that does not
    // fit now may wait for it.
    bool othersMakeTheirWay() const;
    // Whether a take here that does not fit may wait for the program's other processes: one
    // makes its way, or all of theirs wait too and one with a higher process number has items
    // waiting, which gives up first (that one finds none to wait for), so that of processes
    // that all wait on one another, one goes on.
    bool othersMayGiveBack() const;

    // What the program's other processes in a folder were granted for their items in the
    // making (the most over the folders), whether those make their way or wait for room: room
    // an item of this one is granted beside, so that two processes do not both start items
    // that could only be made one at a time, each taking part of its room and waiting for the
    // rest. An item that waits holds its grant and takes it once there is room.
    size_t othersGranted() const;

    // Publishes what this process's admission holds (granted, kept results included) and what
    // of it its finished results keep, how many items it makes and how many of them wait for
    // room; and what its large blocks hold.
    void share(size_t held, size_t kept, int items, int waiting) const;
    void shareLarge(size_t large) const;

    // A large block's check and its taking, one step among the program's processes in these
    // groups (the process's own threads count their blocks in one order of their own). Held
    // for the block's check, its mapping and the charge of its pages.
    class Step
    {
    public:
        explicit Step(const MemoryGroups &groups);
        ~Step();
        Step(const Step &) = delete;
        Step &operator=(const Step &) = delete;

    private:
        const MemoryGroups &mGroups;
    };

    struct Table;

private:
    struct Folder
    {
        std::string path;
        size_t limit = 0;
        bool v2 = false;
        int stat = -1;
        int shared = -1; // the table's file; -1 when it could not be had
        Table *table = nullptr;
        int slot = -1; // this process's
    };
    // What the program's other processes in a folder hold: granted and not yet touched (with a
    // margin for what each takes unchecked while its items make their way), granted in all
    // (their results kept among it), and granted for their items in the making.
    struct Others
    {
        size_t untouched = 0, inItems = 0, granted = 0;
        bool making = false, makeTheirWay = false;
        bool giveWay = false; // one with a higher process number whose items all wait
    };
    Others others(const Folder &folder) const;
    // Opens the folder's table and takes a slot in it for this process, started then; gives
    // the slot back, removing the file when no process is left in it.
    void openTable(Folder &folder, uint64_t started) const;
    void closeTable(Folder &folder) const;

    std::vector<Folder> mFolders;
    size_t mLimit = 0;
    int mPid = 0;
    mutable std::mutex mStep;
    mutable int mInside = 0; // this process's threads in a Step
};

} // namespace gb
