#pragma once

#include "platform/imagelib/memory/core/tablelayout.h"
#include "platform/imagelib/memory/core/memorytypes.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gb {

// What the memory core (memorycore.h) stands on, and nothing else: the one interface between
// the rules that decide every take of memory (the admission, the hard limits, the table's
// protocol between the program's processes, giving way and making again) and the system they
// run on. The program implements it over the system (systemmemory.h: mutexes and condition
// variables, the clock, /proc, the control groups' files, the table's mapped file, mmap); the
// simulation of the program's processes in one memory group implements it in memory, each call
// a step of a schedule, and runs one core per simulated process side by side. So the core holds
// no global, no thread-local and makes no system call: a rule mended there is mended in both.

// The points between two steps of the core where another thread or process may act: the
// program passes them at once (a test may stop the process at the first five, as a user could
// with Ctrl+Z, a debugger or a freezer), the simulation lets any other simulated thread go
// there. TakingSlot and Leaving are the system's own (its table reaches them as a slot is taken
// and let go); the core reaches the others.
enum class MemoryPoint {
    TakingSlot, // a slot of the table taken, not yet ready (the process's start)
    Asking,     // an ask for an item's room claimed, not yet decided
    Taking,     // a large block claimed, not yet decided, mapped or charged
    Leaving,    // before the slot is let go (the process's exit)
    Drawing,    // a draw past an item's room found to fit, not yet taken (the core's lock held)
    Granting,   // an ask for an item's room found to fit beside the others, not yet granted (likewise)
    Published,  // the process's figures stored in its slot
    Withdrawn,  // a claim taken back
    SlotRead,   // another process's slot read
    StatRead,   // a group's memory.stat read
    OwnRead,    // the process's own pages read
    Charged,    // a part of a large block charged to the groups
    Looked,     // a wait looked again
    Refused,    // a take or an item refused "Out of memory", its figures in MemoryThread::refusal
};

// What the core keeps for each thread of its process: the item it makes (MemoryAdmission::
// ItemRoom) and what became of its takes. The program keeps one a thread (thread_local); the
// simulation one a simulated thread.
struct MemoryThread
{
    bool item = false;    // it makes an item now
    size_t itemRoom = 0;  // all its room: what was granted, and what its draws took past it
    size_t itemFree = 0;  // the part no draw holds now
    size_t itemBlocks = 0; // what the large blocks it took for its item hold
    // What of its draws its decoders hold beside the item's blocks, in buffers of their own
    // (MemoryAdmission::draw()): the rest of a draw is room for the blocks, which it holds
    // again, but these add to the blocks where the blocks outgrow the room.
    size_t itemBeside = 0;
    size_t itemMapped = 0; // what of it the item's file mapped holds (noteItemFileMapped())
    // What the item holds that its room must hold: its blocks and its decoders' own buffers.
    size_t itemUse() const { return itemBlocks + itemBeside; }
    // What `use` holds past `room`, none where it fits.
    static size_t past(size_t use, size_t room) { return use > room ? use - room : 0; }
    // What the item holds past its room, with `more` beside what it holds now.
    size_t pastRoom(size_t more = 0) const { return past(itemUse() + more, itemRoom); }
    // What of its item's room they leave: what a block it takes next holds within it.
    size_t roomLeft() const { return item ? past(itemRoom, itemUse()) : 0; }
    bool handed = false;  // its last item was handed over (handOverItemRoom())
    bool gaveWay = false; // a take of its item gave way to another process (itemGaveWay())
    bool gaveWayUntilIdle = false; // and its turn waits until the others are idle
    // What the rest of the groups held then beyond its own (GroupView::Count::Alone), and what
    // of it the take lacked (Figures::lacks).
    size_t othersAtGiveWay = 0, lackedAtGiveWay = 0;
    bool gaveWayToResults = false; // and it fits only once this process's finished results are let go
    bool gaveWayToItems = false;   // or once this process's other items have made their way
    uint64_t itemsMadeSeen = 0;    // how many of its items had been made then (MemoryAdmission)
    uint64_t itemEndsSeen = 0;     // and had ended, made or given way
    int itemsAtGiveWay = 0;        // how many were in the making then, it among them
    size_t refused = 0;   // large blocks refused on it (memoryRefusedHere())
    size_t checkingPast = 0; // what its take being checked would hold past its item's room (MemoryAdmission::checkingPastRooms())
    // The figures of a decision beside the program's other processes: what the take or the
    // item needed, the room it had, what the rest of its groups held as the room counts them
    // once the others' work has ended, what this process held, and the group's limit; of the
    // last check of a take under a group, and of the last refusal "Out of memory" on this
    // thread (0 each where not known).
    struct Figures
    {
        size_t needs = 0, room = 0, others = 0, own = 0, limit = 0;
        // What the rest of the groups would have to let go of for the take to fit
        // (GroupView::lacksAlone()), where it gave way or was refused.
        size_t lacks = 0;
    };
    Figures checked, refusal;
};

// What the system can tell of the process that owns a slot: it lives (its lock is held, or it
// is found under its pid, started when the slot says), it has ended, it cannot be told (a slot
// owned without a lock by a process of another pid namespace), or it runs on another running
// system (another machine sharing the table's file, or this machine before its last boot),
// whose memory is not here.
enum class SlotOwner { Lives, Ended, Unknown, Elsewhere };

// A process that runs the program in a memory group's tree, as the group's member lists tell
// it to this process (cgroup.procs, the process's executable or name): its pid in this process's
// pid namespace, when it started (clock ticks since the boot, the same in every namespace), and
// whether its pid namespace is below this one's, so that it does not see this process (its
// NSpid holds more pids than this one's). Processes of pid namespaces that this one does not
// see are not listed.
struct ProgramCopy
{
    int64_t pid = 0;
    uint64_t started = 0;
    bool self = false;
    bool below = false;
};

// The table the user's processes of the program share, as one process sees it (memorytable.h
// over files; the simulation's in memory): the slots, which of them is this process's, and
// whether another's owner lives, which only the system can tell. What the slots say and how
// they are read is the core's (groupprotocol.h).
class SharedSlots
{
public:
    virtual ~SharedSlots() = default;
    // This process's slot, null where it has none.
    virtual MemoryTableSlot *own() = 0;
    // Its place over all the files (file * MemoryTableFile::kSlots + slot), -1 where none.
    virtual int ownPlace() const = 0;
    // The number this process drew, the same in each of its slots.
    virtual uint64_t processNumber() const = 0;
    // Its pid, as its slot's owner word tells it.
    virtual int64_t pid() const = 0;
    // How many files hold slots, and the file-th, mapped; null where it cannot be read (and
    // counted() is false from then on).
    virtual int files() = 0;
    virtual const MemoryTableFile *file(int file) = 0;
    // What the system tells of the owner of slot `slot` of the file-th file, its owner word
    // and identity as read together.
    virtual SlotOwner owner(int file, int slot, uint64_t word, uint64_t started, uint64_t space, const uint64_t boot[2]) = 0;
    // This process's pid namespace as its slot tells it (0: not told).
    virtual uint64_t space() const = 0;
    // Whether the table still stands (not cut under its mapping), whether the others count
    // this process (it has a slot in a table that stands), and whether it counts them all (it
    // could read every file it was told of).
    virtual bool intact() = 0;
    virtual bool seen() = 0;
    virtual bool counted() = 0;
    // Between the two stores of the pair a reader reads together, held and kept, on their way
    // from (heldBefore, keptBefore) to (held, kept): a reader may find the slot so. Nothing
    // here; the simulation checks what such a reader would count.
    virtual void storing(size_t heldBefore, size_t keptBefore, size_t held, size_t kept)
    {
        (void)heldBefore, (void)keptBefore, (void)held, (void)kept;
    }
};

// What one process reads of its limited memory groups (MemoryGroup::limited, nearest first).
class GroupReadings
{
public:
    virtual ~GroupReadings() = default;
    // What folder `folder` (its index) holds that cannot be taken back (memoryGroupHeld()):
    // false where its memory.stat cannot be read.
    virtual bool held(size_t folder, size_t &bytes) = 0;
    // The table this process shares with the program's others there (never null: a table
    // without a file where none could be had).
    virtual SharedSlots &table() = 0;
    // The copies of the program in the outermost folder's tree, this one among them (empty
    // where the lists cannot be read). A walk of the folders' lists and a look at each process.
    virtual std::vector<ProgramCopy> copies() = 0;
    // Whether a copy copies() told of still runs (a look at one process).
    virtual bool lives(const ProgramCopy &copy) = 0;
    // Runs beat at once and then every `every`, on a thread of its own, until these readings
    // go: what tells the others that this process runs (MemoryGroups), whatever its other
    // threads do. Where no thread can be had, nothing: the others then take the process for a
    // stopped one while it makes a long item, and refuse what does not fit beside it rather than
    // wait for it.
    virtual void keepBeating(std::chrono::microseconds every, std::function<void()> beat) = 0;
};

class MemorySystem
{
public:
    virtual ~MemorySystem() = default;

    // The core's one lock, and the waits under it: wait() lets the lock go, waits until
    // notifyAll() or `most` has passed (zero: no bound), and takes it again.
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual void wait(std::chrono::microseconds most) = 0;
    virtual void notifyAll() = 0;
    // A lock and its condition apart from the core's: a run's own (HandOut), taken before the
    // core's and never under it. wait(): as the core's.
    class Lock
    {
    public:
        virtual ~Lock() = default;
        virtual void lock() = 0;
        virtual void unlock() = 0;
        virtual void wait(std::chrono::microseconds most) = 0;
        virtual void notifyAll() = 0;
    };
    virtual std::unique_ptr<Lock> newLock() = 0;
    // The lock of the runs that keep results which may be let go (MemoryAdmission::
    // addResultsKeeper()): taken before a run's own, never with the core's.
    virtual void lockKeepers() = 0;
    virtual void unlockKeepers() = 0;
    // The lock that orders the publications of what the large blocks hold.
    virtual void lockLarge() = 0;
    virtual void unlockLarge() = 0;
    // The steady clock, the same in every process of the running system (what a slot's beat is
    // told in); its epoch is no moment of its own.
    virtual std::chrono::steady_clock::time_point now() = 0;
    virtual void reached(MemoryPoint point) = 0;

    // The thread that calls: what the core keeps for it, and the call-off its work hears
    // (workCancelFlag(); null: none, as on the window's thread).
    virtual MemoryThread &thread() = 0;
    virtual const std::atomic<bool> *callOff() = 0;

    // The process: its limits (processMemoryLimits()), its limited groups
    // (limitingMemoryGroup()), what it holds as a limit of each kind counts it
    // (programMemory()), the same as read on every large block (resident, address space, data;
    // false where it cannot be read), what a limit leaves images beside what it holds
    // (usableMemory()), the allocator kept small under a limit of mappings (limitArenas()), and
    // what the allocator keeps of freed memory given back (giveBackFreeHeap(); false where no
    // hard limit makes it worth it).
    virtual MemoryLimits limits() = 0;
    virtual MemoryGroup group() = 0;
    virtual size_t programMemory(MemoryLimitKind kind) = 0;
    virtual bool processHolds(size_t held[3]) = 0;
    virtual size_t usableMemory(size_t limit, size_t program, MemoryLimitKind kind) = 0;
    virtual void limitArenas(MemoryLimitKind kind) = 0;
    virtual bool giveBackFreeHeap() = 0;
    // Opens what the process reads of its groups; tablePath: where the table lives, empty: the
    // user's (MemoryTable::openTheUsers()).
    virtual std::unique_ptr<GroupReadings> openGroups(const MemoryGroup &group, const std::string &tablePath) = 0;

    // Large blocks: mapped on a huge-page boundary (length a whole number of pages; null where
    // the system refuses), a part of one charged now (its pages taken: at is the part's first
    // byte), let go (length the length it was mapped with); and from the heap. The core never
    // writes in them itself.
    virtual void *mapLarge(size_t length) = 0;
    virtual void chargeLarge(void *at, size_t part) = 0;
    virtual void unmapLarge(void *block, size_t length) = 0;
    virtual void *allocateSmall(size_t bytes) = 0;
    virtual void freeSmall(void *block) = 0;

    // The memory trace, when one is kept (memorytrace.h).
    virtual bool traced() = 0;
    virtual void trace(const char *event, size_t bytes, const char *more = nullptr) = 0;
    // What the process last published to the others, kept for the trace's lines.
    virtual void tracePublished(size_t held, size_t kept, int items, int waiting) = 0;
    virtual void tracePublishedLarge(size_t large) = 0;
};

} // namespace gb
