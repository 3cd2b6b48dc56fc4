#pragma once


#include <cstddef>
#include <cstdint>
#include <vector>

namespace gb {

// One process's slot as another reads it (readOtherSlots(), memorygroups.h): what its admission
// holds, what of it finished results keep, what its large blocks hold, its claims still being
// decided (an ask for an item's room, large blocks being checked and charged), how many items it
// makes and how many of them wait for room; and how many of its asks (and for how much) and of
// its takes (large blocks, draws past an item's room) wait for the others, each published from
// before the figures that decide its wait are read until it has its room, gives way or is
// refused. Each figure bounded by what its reader gives. pid is the process's own number in its
// own pid namespace; higher: whether its number comes after the reader's, an order every two
// processes agree on whatever their namespaces (the pid, then the slot's place in the table).
struct OtherSlot
{
    int64_t pid = 0;
    bool higher = false;
    size_t held = 0, kept = 0, large = 0, asking = 0, taking = 0;
    int items = 0, waiting = 0, asks = 0, takes = 0;
    size_t wanting = 0; // what its asks that wait for the others ask for
    // Its process as its slot tells it (when it started, its pid namespace), and when it last
    // told that it runs (MemoryTableSlot::beat).
    uint64_t started = 0, space = 0, beat = 0;
    bool ready = true; // false: its process is taking it, and tells only its pid yet
    // Whether its process is shown to live: its slot's lock is held, its pid in the reader's
    // namespace started when the slot says, or the member lists name it now. One that is not
    // may have been killed where nothing tells it.
    bool lives = false;
};

// What one process of the program reads of its memory groups at one moment, and the rule that
// decides every take of it beside the program's other processes there: an ask for an item's
// room, a large block, a draw past an item's room, and whether one that does not fit waits,
// gives way or is refused. Figures only: no system call, no clock, no wait. MemoryGroups makes
// one from the table and the groups' memory.stat (memorygroups.h, where the protocol that
// orders the reads is); the admission and the large blocks act on what it decides; a test
// makes one from figures of its own (groupschedule.h runs it under random schedules).
//
// The rule of waits. A process waits (an ask for an item's room, a large block, a draw past an
// item's room) only after it has published that wait in its slot, and decides on figures read
// after that: of two that start to wait at once, one sees the other's. What another process
// holds stays while it waits where it publishes a take that waits, or an ask that waits with
// finished results kept (its owner writes them only once the item it waits for is made), and
// its number is lower; all else it holds ends without this one: items that make their way,
// results its owner writes, claims it decides, and the work of a waiting process with a higher
// number, which waits on this one for nothing (below). A take waits only where it fits once
// what ends has ended and what stays is still there (Count::Later); where it fits only once
// that too has gone, it gives way (Room::GivesWay): its item lets go of all it took and waits
// its turn, holding nothing, behind the waits of processes with lower numbers, then is made
// again. An ask with results kept that would wait on what stays lets as much of them go as
// keeps it from fitting beside it, the last it would write first, and an item waiting its turn
// all of them, where a take that may wait on them waits (one with a lower number: an ask
// never waits on results kept, which it counts as ending). Where a take does not fit even once
// every other process's work has ended, it is refused. So a process only waits on processes
// that wait on nothing, or on higher numbers, or holds nothing anyone waits on: the waits form
// no cycle; the highest that waits waits on work that ends on its own, and each below it on
// those above. The asks of processes with lower numbers that wait are counted beside every ask
// (what they wait for, published), and stay while this one waits, so that room let go for them
// goes to them.
class GroupView
{
public:
    // What another process of the program may take unchecked while its items are in the
    // making, beyond what it was granted: what its heaps keep of freed blocks, the libraries'
    // small allocations, its threads' stacks as they grow. Left free beside each, as the
    // margin of a check leaves room for the process's own.
    static constexpr size_t kUncheckedMargin = size_t(32) << 20;

    // What the program's other processes in one folder hold, added up over their slots
    // (gather()): granted and not yet touched, with a margin for what each takes unchecked
    // while its items make their way, and its blocks being taken (untouched); the same without
    // the claims still being decided by processes with higher numbers (untouchedDecided); all
    // each holds, its finished results among it (inItems); and what their items were granted,
    // their asks and their blocks past their grants among it, and what the asks of those with
    // lower numbers wait for, which this one's asks leave them (granted, grantedDecided).
    // What stays while this process waits: of each process that waits itself (an item that
    // waits for room, or an ask that waits with finished results kept behind it) and whose
    // number is lower, what it may still touch (untouchedStaying) and all it was granted and
    // keeps (grantedStaying); all that the others hold but those (inItemsEnding).
    struct Others
    {
        size_t untouched = 0, untouchedDecided = 0, inItems = 0, granted = 0, grantedDecided = 0;
        size_t untouchedStaying = 0, grantedStaying = 0, inItemsEnding = 0;
        size_t untouchedStopped = 0; // what the stopped ones may still touch (not in inItems)
        bool beside = false;
        bool makeTheirWay = false; // one has items in the making not all waiting
        bool waitBelow = false;    // one with a lower number waits (an ask or a take)
        bool takeBelow = false;    // one with a lower number has a take that waits
        bool takeWaits = false;    // one, whatever its number, has a take that waits
        bool atWork = false;       // one has items in the making, claims, or grants outside them
        // One known stopped and shown to live has items in the making: they end once it goes on.
        bool stoppedAtWork = false;
    };
    // now: the reader's steady clock, in microseconds (MemorySystem::now()): a wait whose beat
    // is older than kWaitsFresh is of a process that does not run (stopped, or ended where
    // that cannot be told), which holds no one: its asks and takes are not counted as waits,
    // and its claims not as being decided, as if it waited for nothing (its memory, granted
    // or claimed, still counts in full).
    static Others gather(const std::vector<OtherSlot> &slots, uint64_t now);
    static constexpr uint64_t kWaitsFresh = 1000000;
    // A process that runs beats every kBeatEvery, whatever its other threads do
    // (MemoryGroups); one whose beat is older than kKnownStopped is known not to run: stopped,
    // or killed where nothing tells it. Its waits and claims hold no one, and its work is
    // waited for only where it is shown to live (gather(), othersAtWork()). Five beats,
    // so that a process slowed by a loaded machine, or one just let go on from a short stop
    // and not yet beating again, is still waited for. What it holds is counted in full, and a
    // little more: its untouched grants as its slot tells them still hold the buffers it has
    // touched, which memory.stat holds too.
    static constexpr uint64_t kBeatEvery = 1000000;
    static constexpr uint64_t kKnownStopped = 5 * kBeatEvery;
    // A stopped process's claims reserve nothing (gather()): it may have read before the others
    // took it for stopped, and found room they have taken since. So a take is good only where
    // it was stored within kDecidedFresh of the moment the reading that decided it began (the
    // process beat then, as every reading with a claim published does): no other process can
    // have taken it for stopped meanwhile. A take stored later is taken back and decided anew.
    // A beat short of kKnownStopped, for a clock read a little apart from the store.
    static constexpr uint64_t kDecidedFresh = kKnownStopped - kBeatEvery;
    // The others read on either side of memory.stat (after, with what their work held the
    // most of the two, before): work that took room between them is in memory.stat and held,
    // work that gave it back is in memory.stat and held before, so that Count::Alone never
    // counts the memory of their work as theirs apart from it; at work where they were at
    // either read.
    static Others around(const Others &before, const Others &after);

    // What one other process counts for, the one rule by which every check reads it: what it
    // may touch unchecked (what its items were granted and have not touched, with a margin,
    // and its blocks being taken past that), and what it was granted for items not yet ended.
    // Its finished results kept are memory it has touched, in the groups' charge already, and
    // count there alone: neither as what it may touch nor as granted. claims: its claims still
    // being decided counted as taken, each at no less than its take (an ask as granted, a
    // block as charged, a draw as both); false: as withdrawn.
    struct Counted
    {
        size_t untouched = 0, granted = 0;
    };
    static Counted counted(const OtherSlot &slot, bool claims);

    // One folder as read: its limit, what that lies above the lowest limit over the process,
    // what the rest of it holds that cannot be taken back beside the process's own pages
    // (memory.stat less own), and the others there.
    struct Folder
    {
        size_t limit = 0, above = 0, rest = 0;
        Others others;
        bool read = true; // its memory.stat read: one that cannot be counts for nothing
    };
    void add(const Folder &folder) { mFolders.push_back(folder); }

    // How the others are counted:
    //   - Now: as they stand, with what their items were granted and have not touched, which
    //     they may touch at any moment, and the blocks they are taking: what a take is checked
    //     against;
    //   - Decided: the same without the claims of processes with higher numbers still being
    //     decided, which withdraw as they see this one's in their way;
    //   - Later: once what this process may wait for has ended: all that the others hold but
    //     what stays (Others), which stays as it stands now;
    //   - Alone: once all the others' work has ended, their own memory left: what the room
    //     counts, so that a picture that fits once they end is never refused for them.
    enum class Count { Now, Decided, Later, Alone };
    // What the groups hold past the process's own pages, as the lowest limit counts it: the
    // most, over the folders, of what the rest of a folder holds (with the others as count
    // says) less what its limit lies above the lowest. 0 without a folder.
    size_t beyond(Count count) const;
    // Whether another process of the program counts in these groups, with items or not.
    bool othersBeside() const;
    // What the others in a folder were granted and ask for (the most over the folders), as
    // count says: room an item of this one is granted beside (Now), without the claims of
    // processes with higher numbers (Decided), or what of it and of their finished results
    // stays while this one waits (Later); each with what the asks of processes with lower
    // numbers wait for, so that room one lets go for them goes to them.
    size_t granted(Count count = Count::Now) const;
    // Whether another process has items in the making that are not all waiting for room.
    bool othersMakeTheirWay() const;
    // Whether one with a lower number waits (publishes an ask or a take that waits): an item
    // of this one that gave way waits its turn behind it (MemoryAdmission::waitForTurn()).
    bool othersWaitBelow() const;
    // Whether one with a lower number has a take that waits (a large block, a draw past an
    // item's room): the only wait that may be on this one's finished results (an ask counts
    // them as ending), which are let go where this one waits on it (MemoryAdmission).
    bool othersTakeBelow() const;
    // Whether one, whatever its number, has a take that waits: it may wait on this one's
    // finished results where this one's wait is not published (MemoryAdmission::admit()).
    bool othersTakeWait() const;
    // Whether another process has work of its own: items in the making (waiting or not),
    // claims being decided, or room granted for work outside items. What it holds beyond what
    // it publishes (what its libraries take unchecked) ends with that work: a take that does
    // not fit beside the others even once their published work has ended is refused only where
    // they have none; otherwise it waits for them to be idle (Room::FitsOnceOthersIdle).
    // One known stopped counts where it is shown to live and has items in the making: its
    // work ends once it goes on, and a picture that fits then waits its turn rather than be
    // refused. One that cannot be shown to live may have been killed: nothing waits for it.
    bool othersAtWork() const;
    // Whether that work is of one that runs. Work of stopped ones alone ends only once they
    // go on, and no room that another lets go meanwhile serves a wait for it: such a wait is
    // not published, and holds no one's asks behind it.
    bool othersRunAtWork() const;
    // Whether one known stopped has (Others::stoppedAtWork).
    bool othersStoppedAtWork() const;

    // A large block (or a draw past an item's room, as a block) checked under the hard limits:
    // the process as it stands in each limit's terms, the block, and what the room it was
    // granted in was counted from.
    struct Block
    {
        size_t limit[3] = {};    // each hard limit (MemoryLimitKind's order), 0: none of that kind
        size_t held[3] = {};     // what the process holds now in each limit's terms
        size_t more = 0;         // the block, with those being allocated before it
        size_t imagesHold = 0;   // the large blocks held
        size_t pictures = 0;     // what of them its finished results keep
        size_t kept = 0;         // what its finished results keep, which giving way lets go
        size_t granted = 0;      // what its items were granted, their results and mapped files left out
        size_t drawn = 0;        // what of that its items hold drawn (MemoryAdmission::drawn())
        size_t apart = 0;        // what the process holds apart from its items and results
        size_t inRoom = 0;       // what of more the room of the item taking it holds, past its other blocks
        size_t beyond = 0;       // what its items' blocks hold past their rooms (beyondRooms())
        size_t counted = 0;      // imagesHold + more
        size_t roomWithOwn = 0;  // the room less the large blocks it counts as the program's own
        size_t before = 0;       // what the room counted of the rest of the groups when read
        size_t margin = 0;       // left free under every hard limit
    };
    // What a take finds beside the others, in the order it is decided:
    //   - Fits: it is taken;
    //   - FitsOnceOthersDecide: room once claims of processes with higher numbers still being
    //     decided are decided: it looks again shortly, its claim kept;
    //   - FitsOnceOthersEnd: room once what it may wait for has ended (Count::Later): it waits,
    //     published, and looks again;
    //   - GivesWay: room only once processes that wait on this one let go, or once its own
    //     finished results are let go (Count::Alone): its item gives way, letting go of all it
    //     holds, and is made again in its turn;
    //   - FitsOnceOthersIdle: no room even then, but the others have work of their own
    //     (othersAtWork()), whose memory their slots do not tell all of: its item gives way as
    //     above, and its turn waits until they are idle, when the room tells what they hold;
    //   - Lacks: no room even then, and the others idle: it is refused "Out of memory".
    enum class Room { Fits, FitsOnceOthersDecide, FitsOnceOthersEnd, GivesWay, FitsOnceOthersIdle, Lacks };
    Room block(const Block &block) const;
    // Whether the block fits beside the rest of the groups holding `others`, `grown` of it
    // since the room was read; own, what the process holds now in the resident terms.
    static bool leaves(const Block &block, size_t own, size_t others, size_t grown);
    // What the rest of the groups would have to let go of, beside the work of the others that
    // the room alone gives back, for the block to fit (Count::Alone; SIZE_MAX: not even all of
    // it); and the same for a draw (draw()'s figures).
    size_t lacksAlone(const Block &block) const;
    size_t drawLacksAlone(size_t alone, size_t room, size_t before) const;

    // What a draw past an item's room finds beside the others (MemoryAdmission::draw()): all
    // the process's images then hold (after), and its item alone with the draw (alone), within
    // the room as read (room), the others counted against what the room counted of them then
    // (before).
    Room draw(size_t after, size_t alone, size_t room, size_t before) const;

    // Whether an ask for an item's room goes by the rule of the budget (MemoryAdmission):
    // all the process holds (held, kept results among it) with what was counted as going
    // before it (already) and the ask within the budget, or nothing but kept room held and
    // none before it; with `leave` left free of the room beside it all; and beside the others'
    // grants and asks (others), all of it within the room, so that two processes never each
    // take part of a giant's room and wait for the rest.
    // bound: beside the program's other processes, all it holds with the ask stays within the
    // room, and within the room as the groups stand now (roomNow: what the others were granted
    // and have not touched left to them), whatever else: what an item draws on its grant is
    // taken unchecked, and must not take what another process counted on.
    // beyond: what the process's items' blocks hold past their rooms (and the takes past them
    // being checked on its other threads), memory no grant counts and the room leaves out with
    // the large blocks: under a hard limit it is held as much as a grant is, since what an item
    // draws within its grant is taken unchecked.
    struct Ask
    {
        size_t held = 0, kept = 0, already = 0, bytes = 0, leave = 0, others = 0, room = 0, budget = 0;
        bool bound = false;
        size_t roomNow = SIZE_MAX;
        size_t beyond = 0;
    };
    static bool fits(const Ask &ask);

    // Whom a take that does not fit (room) may wait for: none (it gives way or is refused),
    // the process's own other items, or the program's other processes in its groups.
    enum class Wait { None, ThisProcess, OtherProcesses };
    struct Taker
    {
        bool calledOff = false;    // its work was called off
        bool hearsCallOff = false; // its work can be called off (never the window's)
        bool item = false;         // it makes an item (MemoryAdmission::ItemRoom)
        int items = 0, waiting = 0; // the process's items in the making, and how many wait so
    };
    // givesWay, where it may wait for none: whether its item gives way (room GivesWay, or
    // FitsOnceOthersIdle, after which its turn waits until the others are idle).
    static Wait mayWait(const Taker &taker, Room room, bool *givesWay);

private:
    std::vector<Folder> mFolders;
};

} // namespace gb
