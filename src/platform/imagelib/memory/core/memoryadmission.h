#pragma once

#include "platform/imagelib/memory/core/groupview.h"
#include "platform/imagelib/memory/core/memorysystem.h"
#include "platform/imagelib/memory/core/memorytypes.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace gb {

class MemoryCore;
class MemorySystem;

// The one owner of the memory that image work holds only while it runs: the file a decoder
// reads, the picture it makes, a progressive JPEG's coefficients, the script's copies and the
// encoder's buffers. It holds the room the process's memory limit leaves images (roomAlone()),
// the budget within it, the grants made out of the budget, the room that finished results
// keep for their owner until it writes them, and the rule for who goes and who waits:
//   - one asks for room and goes when the budget has room for it beside what is held, or
//     when nothing but kept room is held: every holder but the kept results lets go on its
//     own, so whatever waits goes at the latest once they have, and one larger than the
//     whole budget then runs alone;
//   - among those waiting, the oldest that fits goes first; one that fits may pass older ones
//     that do not, until they have been passed by the budget's worth;
//   - an ask may be told to leave part of the room free (wouldAdmit(), tryAdmit()): a run
//     keeps so the room of an item it has still to make, which may have to run alone beside
//     whatever the items after it keep then;
//   - a wait ends, empty-handed, when the work it serves is called off (workCancelled()).
// There is one per process of the program (instance(), the program's MemoryCore), which a
// forked child makes anew, since the threads that held room or waited in its parent are not
// there; the simulation of the program's processes in one memory group makes one for each of
// its processes, each over a system of its own (memorycore.h).
//
// Room is held by a Grant, which gives it back when it is dropped. A run over many files
// hands an item's whole room to the thread that makes it (ItemRoom); the decoders and the
// encoder on that thread then draw on it (draw()) rather than on the budget.
class MemoryAdmission
{
public:
    // Kept free beside what the program holds under a limit: the allocator's rounding, the huge
    // page over-mapped while each large block is placed, the kernel's own for the pages.
    static constexpr size_t kRoomMargin = size_t(16) << 20;

    // Room held in the budget; gives it back when dropped (or reset()). Move-only; empty
    // (bytes() 0) when made without room or when the room could not be had.
    class Grant
    {
    public:
        Grant() = default;
        ~Grant() { reset(); }
        Grant(Grant &&other) noexcept
            : mBytes(std::exchange(other.mBytes, 0))
            , mPart(std::exchange(other.mPart, 0))
            , mKind(other.mKind)
            , mOwner(other.mOwner)
        {
        }
        Grant &operator=(Grant &&other) noexcept
        {
            std::swap(mBytes, other.mBytes);
            std::swap(mPart, other.mPart);
            std::swap(mKind, other.mKind);
            std::swap(mOwner, other.mOwner);
            return *this;
        }
        Grant(const Grant &) = delete;
        Grant &operator=(const Grant &) = delete;

        size_t bytes() const { return mBytes; }
        explicit operator bool() const { return mBytes != 0; }
        // Gives the room back now.
        void reset();
        // Adds bytes to this grant when they can be had at once, never waiting (within an
        // item, from its room first, else from the budget while nobody waits before it);
        // false, with nothing more held, when they cannot. For a decode that could use more
        // room to go faster: waiting for it while it holds room could wait for ever. Within an
        // item the bytes added are room for its blocks, as a draw's are by default.
        bool tryMore(size_t bytes);

        // The admission it was asked of (null: none).
        MemoryAdmission *owner() const { return mOwner; }

    private:
        friend class MemoryAdmission;
        enum Kind : unsigned char { Budget, Drawn, Kept };
        Grant(MemoryAdmission *owner, size_t bytes, Kind kind, size_t part = 0)
            : mBytes(bytes), mPart(part), mKind(kind), mOwner(owner)
        {
        }
        size_t mBytes = 0;
        // Of a result kept: what of it its pictures hold. Of a draw: what of it its decoder
        // holds beside the item's blocks (MemoryThread::itemBeside).
        size_t mPart = 0;
        Kind mKind = Budget;
        MemoryAdmission *mOwner = nullptr;
    };

    // The room of one item of a run over many files, held by the thread that makes it from
    // before its decode until its output is made: the decodes, the picture, the script's
    // copies and the encoder's buffers all draw on it (draw()) and give back to it, so that a
    // run holds no more than the budget whatever its photos and its script. What a draw
    // finds lacking is taken at once when the budget has it, and otherwise past the budget
    // (counted by shortfalls()): the item holds room, and waiting with it on the budget could
    // wait for ever on items that wait in turn. Past the budget, never past a hard memory
    // limit (hardlimit.h), which counts what the rest of the program's control group holds: a
    // draw that would take the program past one waits while the program's other items in the
    // making hold what it lacks (one at least of them not waiting so itself, and the work not
    // called off), or the program's other processes' work that ends without it (groupview.h:
    // its wait published, hearing the call-off), gives way where only processes that wait on
    // it stand in its way, and fails, its item with it, once it could not fit even were its
    // item the only one in the making. Under a memory group a draw is always checked beside
    // the other processes, never granted by the budget alone.
    // One item a thread at a time. Dropped, it gives all its room back; keep() ends it
    // keeping a part for its result.
    class ItemRoom
    {
    public:
        // Of the admission the room was asked of (the process's where it was asked of none).
        explicit ItemRoom(Grant room);
        ~ItemRoom();
        ItemRoom(const ItemRoom &) = delete;
        ItemRoom &operator=(const ItemRoom &) = delete;
        // Ends the item: all its room goes back but `bytes` (what its result holds until the
        // owner writes it), which the returned grant keeps; `pictures` of them held in pictures
        // (large blocks), the rest in the heap (encoded bytes). Kept room stays counted in the
        // budget, but never keeps anyone waiting once nothing else is held; the program's other
        // processes count it once, as memory touched.
        Grant keep(size_t bytes, size_t pictures = 0);
        // How much of its room the decoders and encoders on this thread hold drawn now
        // (draw()): 0 before anything of the item is read.
        size_t drawn() const;

    private:
        MemoryAdmission &mOwner;
        bool mActive = true;
    };

    // Whether a take of the item this thread makes (ItemRoom) was refused to give way: it did
    // not fit beside the program's other processes in its memory groups but once processes
    // that wait on this one let go (waitForOtherItems(), groupview.h). Its item fails for
    // memory, letting go of what it took, and the process's finished results that may be made
    // again are let go too (addResultsKeeper()); made again once its room is granted anew
    // (CountedItem::askAgain()), it waits its turn and is made rather than refused. Cleared
    // as each item starts.
    bool itemGaveWay() const;
    // For such an item, its room given back: waits its turn, hearing calledOff, while a process
    // of the program in its memory groups with a lower number waits (an ask or a take), so
    // that the room it gave way for goes to that one before this one asks for `bytes` again.
    // Its wait is published (an ask for bytes), and while one of those has a take that waits,
    // the process's finished results that may be made again are let go: it waits holding
    // nothing that one may wait for. False once called off.
    bool waitForTurn(size_t bytes, const std::atomic<bool> *calledOff);

    // A run whose finished results may be let go and made again (OrderedWork::
    // makeAgainWhenGivenWay()) registers letGo, which lets go of those it keeps, at least the
    // bytes it is given where it keeps as much (the last it would write first), and says how
    // much it let go; it is called, never under the admission's lock, where this process gives
    // way to another (an ask with results kept behind it that would wait on a process that
    // waits on it: as much as keeps it from fitting beside what stays; an item waiting its
    // turn: all). Removed by its token.
    int addResultsKeeper(std::function<size_t(size_t)> letGo);
    void removeResultsKeeper(int token);

    // Notes that the item this thread makes (ItemRoom) holds `bytes` of its room as a mapping of
    // its file (FileBytes: a file too large to be read), whose pages are the system's cache: a
    // control group's limit takes them back, so they are not what its items may still take
    // unchecked (hardLimitsLeave()). Until the item ends; nothing on a thread that makes none.
    void noteItemFileMapped(size_t bytes);

    // Ends the item this thread makes (ItemRoom) handing all its room to the grant returned,
    // which holds it in the budget until it is dropped: for work of the item that goes on
    // elsewhere after the item was called off (runApart()). What the item's draws give back
    // afterwards is the grant's, and goes nowhere. When this thread makes no item, the grant
    // holds `holds` bytes instead (what that work holds: its input and its output), taken at
    // once since they are in use already, past the budget if they must; empty for 0.
    Grant handOverItemRoom(size_t holds = 0);

    // The process's one admission (MemoryCore::process()).
    static MemoryAdmission &instance();
    // Reads the limits now and, under a memory group, takes this process's slot in the table the
    // program's copies share: from then on they count it (as holding nothing, while it holds
    // nothing), and a copy that the group's member lists name but no slot of this table tells
    // of is one of another table or none, which they take turns with (memorygroups.h). The
    // program does so as it starts; what it reads then is read at the first ask otherwise.
    void join();
    // The system it runs on.
    MemorySystem &system() const { return mSystem; }

    // Room for bytes: waits for its turn, and gives up (an empty grant) once calledOff holds,
    // so that work called off while it waits ends at once. Whoever sets the flag calls wake().
    // An empty grant for 0 bytes. Beside the program's other processes in its memory groups
    // (work that can be called off only), it is claimed before it is decided; where their
    // grants are in its way, its wait is published (what it asks for) before the figures that
    // decide it are read, and with finished results kept that would have it wait on processes
    // that wait on this one (while a take of one with a lower number waits, which alone may
    // wait on them), as much of them is let go (addResultsKeeper()) as keeps it from fitting
    // beside what stays of theirs (groupview.h).
    Grant admit(size_t bytes, const std::atomic<bool> *calledOff);
    // As admit(), hearing the cancel of the work this thread does (workCancelFlag()).
    Grant admit(size_t bytes);
    // What an item of that cost asks of the budget (admit()), and says it needs when refused:
    // every byte it maps where an address-space limit is set, which counts them all; its
    // resident part where only the other hard limits are, which count that alone, as
    // fitsAlone() does (the pages of a file mapped to be read are the system's cache, taken back
    // before the kernel kills); every byte where none is set, the budget being the machine's.
    size_t asked(const MemoryCost &cost) const;
    // Room for bytes when it would be granted at once (it fits, leaving `leave` as
    // wouldAdmit() counts it, and nobody waiting comes first); empty otherwise. Never waits.
    Grant tryAdmit(size_t bytes, size_t leave = 0);
    // tryAdmit(bytes), and only where all that is held stays within the room images have
    // (roomAlone(), read anew), never past it whatever is held: for bytes that may be read
    // whole in place of a mapping (FileBytes), which are taken when they fit and else left
    // mapped.
    Grant tryAdmitWithinRoom(size_t bytes);
    // Whether this thread makes an item (ItemRoom): its room holds what its count counted.
    bool makesItem() const;
    // What a decoder or encoder holds while it runs: within an item (ItemRoom) drawn on the
    // item's room, never waiting; elsewhere as admit(bytes), hearing this thread's cancel.
    // Empty, with nothing drawn, when what the item's room lacks would take the program past
    // a hard memory limit (see ItemRoom): its decode then fails for memory. Of bytes, `beside`
    // is what the decoder holds in buffers of its own, outside the large blocks (the scans a
    // split JPEG decode re-codes); the rest is room for the item's large blocks (its file, its
    // picture, libjpeg's large buffers), taken already or next, which it holds again rather
    // than beside them.
    // Where the blocks have outgrown the room, what the decoder holds beside them goes past
    // it too, and is taken as what the room lacks. By default all of it is room for blocks.
    Grant draw(size_t bytes, size_t beside = 0);
    // Wakes every wait, so that one whose work was called off sees it.
    void wake();
    // What of this process's own figures a take's verdict rests on: its items in the making,
    // how many have ended, what it holds and what its results keep (its waits left out: two
    // items that wait on each other's waits would each look again for ever).
    struct OwnFigures
    {
        int items = 0;
        uint64_t itemEnds = 0;
        size_t held = 0, kept = 0;
        bool operator==(const OwnFigures &) const = default;
    };
    // A take's wait for room (a large block, a draw past an item's room), published among the
    // program's other processes in its memory groups from before the figures that decide it
    // are read until it ends (end(), or dropped): none of them then waits on this process for
    // what stays while it waits (groupview.h).
    // It also counts what the take would hold past its item's room while it is checked
    // (checking(), checkingPastRooms()), until it is the item's or the take is dropped.
    struct TakeWait
    {
        explicit TakeWait(MemoryAdmission &owner) : admission(owner) {}
        ~TakeWait()
        {
            end();
            checking(0);
        }
        TakeWait(const TakeWait &) = delete;
        TakeWait &operator=(const TakeWait &) = delete;
        void end();
        void checking(size_t pastRoom) { admission.setCheckingPast(admission.mSystem.thread(), pastRoom); }
        // Before each check of its room: counted as being checked, and the process's own
        // figures noted, which its verdict rests on (waitOrGiveWay()).
        void look(size_t pastRoom)
        {
            checking(pastRoom);
            readAt = admission.ownFigures();
        }
        MemoryAdmission &admission;
        OwnFigures readAt;      // ownFigures() as its room was last checked
        bool published = false; // its wait published (takes, memorytable.h)
        bool roomRead = false;  // the room read anew before it is refused or gives way
        bool here = false;      // among this process's items that wait (itemsWaiting)
    };
    // For a block that no hard memory limit leaves room for now (allocateLarge()): what it
    // found (room, GroupView::Room) decides whether it looks again (true) or is refused
    // (false). Work that can be called off publishes its wait (wait) and looks again at once
    // the first time; then it waits while one at least of the process's other items makes its
    // way, or where room says it fits once what it may wait for has ended, hearing the
    // call-off; where it fits only once processes that wait on this one let go, its item gives
    // way (itemGaveWay()); else it is refused.
    bool waitForOtherItems(GroupView::Room room, TakeWait &wait);
    // For a block that would fit but for blocks that the program's other processes with a
    // higher number are still deciding (hardLimitsRoom()): waits a little, longer the more
    // often it looked (looked), and returns true, so that the block is checked again, its
    // claim kept; false at once where the work on this thread does not hear a call-off (the
    // window's: it never waits for another process), or is called off.
    bool waitForOthersToDecide(int looked);

    // Whether room for `bytes` more than are held now, beside `already` asked before them,
    // would be granted by the rule above (nobody waiting counted): what a run counts to know
    // how many items could go at once. With nothing but kept room held, the first ask goes
    // whatever its size (already 0). With `leave`, it must also leave that much of the room
    // free beside all that is held, as if all of it were kept: the room of an item to be made
    // before them, which may have to run alone beside what they keep.
    bool wouldAdmit(size_t already, size_t bytes, size_t leave = 0) const;

    // The budget, in bytes: what the items in the making and the results kept may hold
    // together. A quarter of the room (roomAlone()), and never less than 256 MB nor more than
    // the room: on a desktop machine of 8 GB, 2 GB, room for eight 48-megapixel photos made at
    // full size at once, so a run over large photos keeps every core busy and leaves three
    // quarters to the rest of the desktop; under a limit that leaves images less than 256 MB,
    // all they have. 256 MB when no limit can be read. setBudget() sets another (tests make it
    // small; 0 goes back to the room's), which the room still bounds.
    void setBudget(size_t bytes);
    size_t budget() const;
    // The budget under the process's own limit now, as a run would find it.
    size_t defaultBudget() const;

    // The room images have under each memory limit of the process (processMemoryLimits()):
    // what the limit leaves beside what the program holds apart from its images, counted in
    // that limit's own terms (usableMemory()), less 16 MB for the allocator's rounding and the
    // kernel's own. The program's part is counted like with like, whatever is in the making:
    // what it holds now less the large blocks its images hold now and the results kept, or,
    // when that is less, what it held the last time no item was in the making. Unbounded
    // (SIZE_MAX) for a kind of limit that is not set.
    struct AloneRoom
    {
        size_t resident = SIZE_MAX, addressSpace = SIZE_MAX, data = SIZE_MAX;
        size_t of(MemoryLimitKind kind) const { return const_cast<AloneRoom *>(this)->of(kind); }
        size_t &of(MemoryLimitKind kind)
        {
            return kind == MemoryLimitKind::AddressSpace ? addressSpace : kind == MemoryLimitKind::Data ? data : resident;
        }
        // Whether the program's other processes in the groups had work of their own as the room
        // was read (GroupView::othersAtWork()): what they hold beyond what they publish ends
        // with it, and the room is less than it will be once they are idle.
        bool othersAtWork = false;
        // Whether a process that runs had (GroupView::othersRunAtWork()): work of stopped ones
        // alone is waited for without a published wait.
        bool othersRunAtWork = false, othersStoppedAtWork = false;
        // The resident room as this reading alone counts the program's own part: the room above
        // keeps the most that part was while items are in the making, which a decoder's buffers
        // touched between two reads of one reading inflate until every item has ended. 0: not
        // read apart from it.
        size_t residentAsRead = 0;
        // The least of them: the most one item may hold, as one number.
        size_t least() const { return std::min({resident, addressSpace, data}); }
        // Under a resident limit: what the rest of its groups holds, as the room counts it, the
        // program's own part, and the limit (0 each without one), for what a refusal tells.
        size_t others = 0, own = 0, limit = 0;
        // The figures of a refusal of `needs` on this room (MemoryThread::refusal).
        MemoryThread::Figures refusalOf(size_t needs) const { return {needs, least(), others, own, limit}; }
        // The one rule that refuses an item: it fits alone when every limit leaves it room,
        // each counting what it counts of the item (MemoryCost::under()), the resident one as
        // the room kept or as read now, whichever is the larger.
        bool fits(const MemoryCost &cost) const;
    };
    // The room each limit leaves, read anew at each call (the budget then follows its least).
    AloneRoom aloneRoom() const;
    // The same, read again where cost does not fit it and the reading was made while the
    // process's own items touched more of their rooms (ownTouches()), until one was not, at most
    // kReadsTouched times more; touched: whether the last reading was so touched.
    AloneRoom aloneRoomFor(const MemoryCost &cost, bool *touched) const;
    // Whether an item that holds cost at its most could be made alone (aloneRoom().fits()). An
    // item that could not is refused before it starts, on every path that decodes: it would
    // have the program killed or its allocations fail. A run leaves that room beside what the
    // items after it keep (see wouldAdmit()). A refusal leaves its figures in
    // MemoryThread::refusal, as every refusal for memory does.
    bool fitsAlone(const MemoryCost &cost) const;
    // Whether an item that holds cost at its most could be made alone, where that may wait: while
    // the program's other processes in its groups have work of their own (AloneRoom::
    // othersAtWork), whose memory the room cannot tell from theirs, it waits (hearing calledOff,
    // its wait published, holding nothing) until it fits or they are idle; refused only then
    // (its figures in MemoryThread::refusal). False, with nothing said, once calledOff holds.
    // Without calledOff (the window's thread, which never waits) as fitsAlone().
    bool fitsAloneInTurn(const MemoryCost &cost, const std::atomic<bool> *calledOff);
    // aloneRoom().least(): the most one item may hold when it runs alone.
    size_t roomAlone() const;
    // For tests: each limit given (not 0) stands in place of the process's own of that kind;
    // the others stay the process's. No limits at all: the process's own again.
    void setLimitForTests(const MemoryLimits &limits);
    // As above for one limit of one kind (bytes 0: the process's own again).
    void setLimitForTests(size_t bytes, MemoryLimitKind kind = MemoryLimitKind::Resident);

    // What is held now (granted, kept included), what finished results keep of it, and how
    // many wait for room (asks, and draws that wait for other items).
    size_t held() const;
    size_t kept() const;
    int waiting() const;
    // The most that was held at once since the last call (or the process's start); the
    // count starts again from what is held now.
    size_t takePeak();
    // How long asks have waited for room since the process started, the waits of every
    // thread added up (for the benchmarks: the time decoders sat idle on the budget).
    double waitedSeconds() const;
    // How many draws found their item's room short since the process started (for tests:
    // an item's room should cover everything its making draws).
    size_t shortfalls() const;
    // What the items in the making hold drawn on their rooms now (draw()): a decoder's own
    // buffers, touched as it reserves them, which what the items may still touch leaves out
    // as it leaves out their large blocks (HardLimits).
    size_t drawn() const { return mDrawn.load(std::memory_order_relaxed); }
    // How often the process's items have touched more of their rooms (a draw, a block charged):
    // a room read while this changed counts what they touched between the process's own
    // reading and the groups' as the rest of the groups', and refuses nothing on its own.
    uint64_t ownTouches() const { return mTouches.load(std::memory_order_acquire); }
    void noteOwnTouch() { mTouches.fetch_add(1, std::memory_order_acq_rel); }
    static constexpr int kReadsTouched = 8; // readings so touched before one stands
    // What the large blocks of items in the making hold past their rooms: memory beyond every
    // grant, which what the others may still touch must not take back. A decoder draws the room
    // of the blocks it takes next with its own buffers' (a JPEG decode its picture), so a block
    // is within its item's room, drawn or not, as far as the item's other blocks leave it.
    size_t beyondRooms() const { return mBeyondRooms.load(std::memory_order_relaxed); }
    // A large block of the item this thread makes, taken (bytes) or let go (negative).
    void noteItemBlock(MemoryThread &t, ptrdiff_t bytes);
    // What the takes being checked on the process's other threads would hold past their items'
    // rooms (a draw past its room, a block past its item's): each is counted here before its
    // check reads what the others hold, and until it is among what they hold (held, or
    // beyondRooms()) or refused, so that of two checked at once the second counts the first.
    size_t checkingPastRooms() const;

    struct State;

    explicit MemoryAdmission(MemoryCore &core);
    ~MemoryAdmission();
    MemoryAdmission(const MemoryAdmission &) = delete;
    MemoryAdmission &operator=(const MemoryAdmission &) = delete;

private:
    friend class MemoryCore;
    void give(size_t bytes, Grant::Kind kind, size_t part = 0);
    // Takes `lacking` past the budget for the item this thread makes, within every hard limit,
    // for a draw that holds `beside` beside the item's blocks; waits for the program's other
    // items where they hold what it lacks (see ItemRoom).
    bool drawPastBudget(size_t lacking, size_t beside);
    // Ends the item this thread makes, if any (ItemRoom::keep()).
    size_t endItem(size_t keep, size_t pictures = 0, size_t *keptPictures = nullptr);
    // Where this process gives way to another: the runs let go of the results they keep.
    void letResultsGo(size_t most = SIZE_MAX);
    // For a take that found `room`, the lock held: whether it looks again (waitForOtherItems()).
    bool waitOrGiveWay(GroupView::Room room, const std::atomic<bool> *calledOff, TakeWait &wait);
    void waitForOthers(GroupView::Wait who);
    void endWait(TakeWait &wait);
    // This thread's take being checked would hold `bytes` past its item's room (0: no longer).
    void setCheckingPast(MemoryThread &t, size_t bytes);
    static OwnFigures ownFigures(const State &s);
    OwnFigures ownFigures() const;

    State &state() const;
    // Sets this thread's item room, the part of it no draw holds, what its item's blocks hold
    // and what its draws hold beside them, keeping drawn() and beyondRooms() in step.
    void setItemRoom(MemoryThread &t, size_t room, size_t free);
    void setItemUse(MemoryThread &t, size_t room, size_t free, size_t blocks, size_t beside);

    MemoryCore &mCore;
    MemorySystem &mSystem;
    mutable std::atomic<State *> mState{nullptr};
    std::atomic<size_t> mDrawn{0}, mBeyondRooms{0};
    std::atomic<uint64_t> mTouches{0};
    // asked(): the hard limits set count what is resident alone (set with them, readLimit()).
    std::atomic<bool> mAsksResident{false};
    std::atomic<size_t> mCheckingPast{0}; // checkingPastRooms(), this thread's among it
    // The runs whose finished results may be let go and made again (OrderedWork::
    // makeAgainWhenGivenWay()), by their tokens, under the system's lock of the keepers.
    std::vector<std::pair<int, std::function<size_t(size_t)>>> mKeepers;
    int mKeeperTokens = 0;
};

} // namespace gb
