#include "platform/imagelib/memory/core/memoryadmission.h"

#include "platform/imagelib/memory/core/memorycore.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

namespace gb {

namespace {

constexpr size_t kMiB = size_t(1) << 20;

// How often an ask or a take waiting for the program's other processes in its memory groups
// looks again: what they give back is seen in their table and their groups' figures, with no
// call of theirs to wake it.
constexpr auto kOtherProcessesLook = std::chrono::milliseconds(20);
// How long the others stay idle before an ask that fits only without them is refused: a run that
// ends ends its process within this, and nothing of theirs that could end is in the making.
constexpr auto kIdleBeforeRefusal = std::chrono::seconds(2);
// The least the rest of the groups must let go of, beside a stopped copy's work, before an item
// that gave way there asks again: less is the noise of two readings.
constexpr size_t kLetGoBesideStopped = size_t(4) << 20;
// How long an ask waits, keeping its finished results, while a take of a lower-numbered process
// waits and nothing tells that the take waits on them: most such takes are on other work, which
// ends, and results let go are made again; past this, they go, in case the take is on them.
constexpr auto kResultsKeptBesideATake = std::chrono::seconds(2);

// How long an ask or a block whose way only claims of other processes still being decided
// stand in (memorygroups.h) waits before it looks again: a running process decides in
// microseconds, so the first looks come soon; one that is stopped is looked at no more often
// than what waits for room looks.
std::chrono::microseconds lookAgain(int looked)
{
    return std::min<std::chrono::microseconds>(std::chrono::microseconds(500 << std::clamp(looked, 0, 6)),
                                               kOtherProcessesLook);
}

// The core's one lock (MemorySystem::lock()), for std::unique_lock.
struct CoreLock
{
    MemorySystem &system;
    void lock() { system.lock(); }
    void unlock() { system.unlock(); }
};

// One ask waiting for room, oldest first.
struct Waiter
{
    size_t bytes = 0;
    size_t passedBy = 0; // what later asks were granted before this one
};

// The budget within room: chosen (0: a quarter of the room, never less than 256 MB), never
// more than the room. 256 MB, or the one chosen, where no limit is read (room unbounded).
size_t budgetWithin(size_t room, size_t chosen)
{
    if (room == std::numeric_limits<size_t>::max())
        return chosen != 0 ? chosen : 256 * kMiB;
    return std::min(room, chosen != 0 ? chosen : std::max(256 * kMiB, room / 4));
}

// The room images have under limit beside `apart`, what the program holds apart from them.
size_t roomUnder(MemorySystem &system, size_t limit, size_t apart, MemoryLimitKind kind)
{
    if (limit == 0)
        return std::numeric_limits<size_t>::max();
    const size_t usable = system.usableMemory(limit, apart, kind);
    return usable > MemoryAdmission::kRoomMargin ? usable - MemoryAdmission::kRoomMargin : 0;
}

constexpr MemoryLimitKind kKinds[] = {MemoryLimitKind::Resident, MemoryLimitKind::AddressSpace, MemoryLimitKind::Data};

// What the program holds now as each limit set counts it (0 for a kind not set), and what the
// rest of its control groups hold beside it but for the items the program's other processes
// there are making (memoryGroupBeyond() alone: 0 without a limited group): a picture that
// would fit once they end waits for them rather than be refused.
struct ProgramNow
{
    size_t bytes[3] = {};
    size_t mapped = 0; // what the large blocks of images map (LargeBlocksMapped)
    size_t drawn = 0;  // what the items hold drawn (MemoryAdmission::drawn()), the most while read
    // The rest of the groups, and what the program's other processes there were granted and
    // ask for, read at once (MemoryGroups::figures()).
    MemoryGroups::Figures group;
    // Readings begun later are later: one that ends after a later one is not followed.
    uint64_t order = 0;
    // When it began, before the groups were read (GroupView::kDecidedFresh).
    std::chrono::steady_clock::time_point at{};
    // What a limit of kind k counts beside the program's own.
    size_t beside(MemoryLimitKind k) const { return k == MemoryLimitKind::Resident ? group.beyond : 0; }
};

ProgramNow programNow(MemoryCore &core, const MemoryLimits &limits, std::atomic<uint64_t> *readings = nullptr)
{
    ProgramNow now;
    if (readings)
        now.order = readings->fetch_add(1, std::memory_order_relaxed) + 1;
    now.at = core.system.now();
    // What the large blocks map is taken off what the program holds as the largest it may
    // have been while that was read: a picture's pages found there but not among the blocks
    // (one being mapped, or let go, on another thread) would count as the program's own apart
    // from its images, and the room, which keeps the most that own part ever was while items
    // are in the making, would lose the picture's size until none is: a giant's next block, or
    // the next giant, would be refused with nothing else in flight.
    const size_t mark = core.large.mappedMark();
    const size_t drawnBefore = core.admission.drawn();
    for (const MemoryLimitKind k : kKinds)
        if (limits.of(k) != 0)
            now.bytes[int(k)] = core.system.programMemory(k);
    now.mapped = core.large.mappedSince(mark);
    // So is what the items hold drawn, as the most it was: a decoder's buffers drawn and
    // touched while the process was read would count as its own part, and stay there while
    // any item is in the making. One let go meanwhile only makes this reading's part too small,
    // which the most kept of it outweighs.
    now.drawn = std::max(drawnBefore, core.admission.drawn());
    if (limits.resident != 0)
        now.group = core.hard.groupFigures(now.bytes[int(MemoryLimitKind::Resident)]);
    return now;
}

} // namespace

struct MemoryAdmission::State
{
    explicit State(MemoryCore &owner)
        : core(owner)
        , system(owner.system)
        , lock{owner.system}
    {
        readLimit();
    }
    MemoryCore &core;
    MemorySystem &system;
    mutable CoreLock lock;

    // The limits the room is counted from (the process's, each kind a test forced in place of
    // its own), and the room and budget that follow from them and from what the program holds
    // now. Called with the lock held, or before the state is shared.
    void readLimit()
    {
        limits = system.limits();
        // The machine's own memory is no hard limit: only a control group's kernel kills. A
        // limit a test forces is no group's, so the program is then counted alone.
        hard = limits;
        MemoryGroup group = system.group();
        if (group.limit == 0)
            hard.resident = 0;
        if (forced.resident != 0)
            group = {};
        core.hard.setGroup(group);
        for (const MemoryLimitKind k : kKinds)
            if (forced.of(k) != 0)
                limits.of(k) = hard.of(k) = forced.of(k);
        core.admission.mAsksResident.store(hard.addressSpace == 0 && (hard.resident != 0 || hard.data != 0),
                                           std::memory_order_relaxed);
        if (limits.addressSpace != 0)
            system.limitArenas(MemoryLimitKind::AddressSpace);
        if (limits.data != 0)
            system.limitArenas(MemoryLimitKind::Data);
        std::fill(std::begin(apart), std::end(apart), 0);
        follow(programNow(core, limits, &readings));
    }
    // The room and the budget for what the program holds now (as each limit counts it) and
    // what of it the large blocks hold. With nothing in the making, what it holds apart from
    // the results kept is its own; otherwise its own is that less the large blocks, the
    // items' buffers, but never less than it was when nothing was in the making: a block
    // mapped but not yet touched is not resident, and room granted but not yet used is not
    // held at all.
    void follow(const ProgramNow &now)
    {
        // Two threads read at once: the one that began last stands, whichever ends last.
        if (now.order != 0 && now.order < followed)
            return;
        followed = now.order;
        readAt = now.at;
        const auto less = [](size_t a, size_t b) { return a > b ? a - b : 0; };
        // With nothing in the making, the large blocks held (a picture a window keeps) are the
        // program's own; the hard limit's count of every large block gives them back.
        if (held <= kept)
            largeOwn = less(core.large.held(), kept);
        // The program's own resident part as this reading alone finds it: what the items hold
        // drawn for their decoders' own buffers is theirs too.
        const size_t resident = now.bytes[int(MemoryLimitKind::Resident)];
        const size_t ownAsRead = held <= kept ? less(resident, kept) : less(less(less(resident, now.mapped), now.drawn), kept);
        for (const MemoryLimitKind k : kKinds) {
            size_t &own = apart[int(k)];
            if (held <= kept)
                own = less(now.bytes[int(k)], kept);
            else if (k == MemoryLimitKind::Resident)
                own = std::max(own, ownAsRead);
            // Under a limit of mappings the program's own part stays what it was when nothing
            // was in the making: what items in the making map beside their blocks (a codec's
            // buffers, what the heap keeps of them) is theirs, and counting it as the
            // program's refused a photo that fits alone because of the photos before it.
            // Every block's check reads the process as it is.
            // The rest of the group is counted as it is now, larger or smaller: it is not the
            // program's, and what it takes after this is seen by every large block's check.
            rooms.of(k) = roomUnder(system, limits.of(k), own + now.beside(k), k);
            if (k == MemoryLimitKind::Resident)
                rooms.residentAsRead = roomUnder(system, limits.of(k), ownAsRead + now.beside(k), k);
        }
        room = rooms.least();
        rooms.othersAtWork = now.group.atWork;
        rooms.othersRunAtWork = now.group.runAtWork;
        rooms.othersStoppedAtWork = now.group.stoppedAtWork;
        rooms.others = now.beside(MemoryLimitKind::Resident);
        rooms.own = apart[int(MemoryLimitKind::Resident)];
        rooms.limit = limits.of(MemoryLimitKind::Resident);
        takeOthers(now.group);
        budget = budgetWithin(room, chosenBudget);
        core.hard.setLimits(hard, MemoryLimits{rooms.resident, rooms.addressSpace, rooms.data}, largeOwn,
                            now.group.beyond, apart[int(MemoryLimitKind::Resident)], now.group.atWork);
    }

    std::atomic<uint64_t> readings{0}; // begun (ProgramNow::order)
    uint64_t followed = 0;             // the last followed
    std::chrono::steady_clock::time_point readAt{}; // when the last followed began
    MemoryLimits forced; // setLimitForTests()
    MemoryLimits limits;
    MemoryLimits hard; // the limits that kill or fail allocations (hardlimit.h)
    size_t apart[3] = {}; // what the program holds apart from its images, as follow() counts it
    size_t largeOwn = 0; // the large blocks counted in apart, as follow() last found them
    AloneRoom rooms; // aloneRoom()
    size_t room = std::numeric_limits<size_t>::max(); // rooms.least()
    size_t chosenBudget = 0; // setBudget(); 0: the room's
    size_t budget = 0;
    size_t held = 0;
    // The part of held that finished items keep for their owners (ItemRoom::keep()). An
    // owner takes its results in order, so what it keeps is let go only once the item it
    // waits for is made: an ask that waited for that room could wait for ever.
    size_t kept = 0;
    size_t mostHeld = 0; // since takePeak()
    std::deque<Waiter *> waiting;
    std::chrono::steady_clock::duration waited{}; // by every ask that had to wait, together
    size_t shortfalls = 0;
    // Items in the making (ItemRoom), and how many of them wait in a draw for the others to
    // give back room (drawPastRoom()); and the asks and blocks that look again shortly for the
    // claims of other processes to be decided (waitForOthersToDecide()).
    int items = 0;
    int drawsWaiting = 0;
    // The items whose take waits, from its first wait until it is taken, refused or gives way,
    // its looks again among it: for this process's own rule (GroupView::mayWait()), where an
    // item that looks again between two waits makes no way of its own.
    int itemsWaiting = 0;
    // How many items have ended (made, handed over, or let go to be made again), and how many
    // of them without giving way: what an item that gave way to the process's other items waits
    // to see grow (waitForTurn()). Another that gave way in turn is no end it waits for: two
    // items that each need most of the room would give way to each other by turns for ever.
    uint64_t itemEnds = 0, itemsMade = 0;
    int decidesWaiting = 0;
    // Asks that wait for the program's other processes, and takes (large blocks, draws past an
    // item's room) that do, each from before the figures that decide its wait are read until it
    // has its room, gives way or is refused: published, so that no process waits on one that
    // waits on it (groupview.h).
    int asksWaiting = 0, takesWaiting = 0;
    size_t asksWanting = 0; // what those asks ask for
    // What of kept the results' pictures hold among the large blocks (ItemRoom::keep()).
    size_t keptPictures = 0;
    // What the program's other processes in its memory groups were granted and are asking for,
    // as last read (0 without a group), and the same without the asks of those with a higher
    // number (MemoryGroups::othersGranted()).
    size_t othersGranted = 0, othersDecided = 0;
    // And what of it and of their finished results stays while this process waits
    // (GroupView::Count::Later), and whether one with a lower number has a take that waits.
    size_t othersStaying = 0;
    bool othersWaitBelow = false, othersAtWork = false, othersTakeWait = false, othersTakeBelow = false;
    bool othersRunAtWork = false, othersStoppedAtWork = false; // of othersAtWork, work of one that runs, of one stopped
    // Whether any other process of the program is counted in the groups now: alone in them, an
    // ask goes by this process's own rule, as without a group (a first one whatever its size).
    bool othersThere = false;
    // Whether a group's other processes are counted at all (a limit that kills, and a group).
    bool besideOthers() const { return limits.resident != 0 && core.hard.groupCounted(); }
    // Reads that anew, for an ask about to be decided: what the room last read found is
    // seconds old by then, and another process may have started an item since, whose grant
    // an ask granted beside it would take. Nothing is read without a group.
    // The room is read with them: one reading of the groups decides, as the figures of two
    // would not where a process ended between them.
    void readOthers()
    {
        if (!besideOthers())
            return;
        follow(programNow(core, limits, &readings));
        system.notifyAll(); // a budget that grew may let a waiter go
    }
    void takeOthers(const MemoryGroups::Figures &group)
    {
        othersGranted = group.granted;
        othersDecided = group.decided;
        othersStaying = group.staying;
        othersWaitBelow = group.waitBelow;
        othersTakeWait = group.takeWaits;
        othersTakeBelow = group.takeBelow;
        othersAtWork = group.atWork;
        othersRunAtWork = group.runAtWork;
        othersStoppedAtWork = group.stoppedAtWork;
        othersThere = group.beside;
        // The room as the groups stand now, what the others were granted and have not touched
        // left to them: what a grant here may touch unchecked must not be theirs (fits()).
        roomNow = limits.resident == 0 ? SIZE_MAX
                                       : roomUnder(system, limits.resident, apart[int(MemoryLimitKind::Resident)] + group.beyondNow,
                                                   MemoryLimitKind::Resident);
    }
    size_t roomNow = SIZE_MAX;

    // The rule, in one place: `already` is what was counted as going before this ask, and
    // `leave` what it must leave of the room beside all that is held. Beside the program's
    // other processes in its memory groups, all that is granted, `others` with it (what they
    // were granted and ask for), stays within the room alone (which leaves their items out):
    // one that does not fit beside theirs waits for them, holding nothing, where it would take
    // part of its room and wait for the rest while they did the same; with nothing held by
    // any of them, the first goes.
    bool fits(size_t already, size_t bytes, size_t leave, size_t others) const
    {
        const bool bound = besideOthers() && othersThere;
        return GroupView::fits({held, kept, already, bytes, leave, others, room, budget, bound, withNow ? roomNow : SIZE_MAX,
                                core.hard.set() ? core.admission.beyondRooms() + core.admission.checkingPastRooms() : 0});
    }
    // Whether it would fit were the others' grants not there: what an ask waits for them for.
    bool withNow = true;
    bool fits(size_t already, size_t bytes, size_t leave = 0) const { return fits(already, bytes, leave, othersGranted); }
    // Whether me goes now, beside `others` of the program's other processes.
    bool mayGo(const Waiter &me, size_t others) const
    {
        if (!fits(0, me.bytes, 0, others))
            return false;
        for (const Waiter *w : waiting) {
            if (w == &me)
                return true;
            if (fits(0, w->bytes) || w->passedBy >= budget)
                return false;
        }
        return true;
    }
    bool mayGo(const Waiter &me) const { return mayGo(me, othersGranted); }
    void take(size_t bytes)
    {
        held += bytes;
        mostHeld = std::max(mostHeld, held);
        share();
        if (system.traced())
            system.trace("grant", bytes);
    }
    // Takes bytes claimed beside the program's other processes and decided on the reading last
    // followed, and keeps them only where that reading is fresh once they are published: one
    // older may have been read before the others took this process for stopped, its claim for
    // nothing, and gave its room away (GroupView::kDecidedFresh). Otherwise they are given
    // back, and the take is decided again on a reading made now.
    bool takeDecided(size_t bytes)
    {
        take(bytes);
        if (system.now() - readAt <= std::chrono::microseconds(GroupView::kDecidedFresh))
            return true;
        held -= bytes;
        share();
        if (system.traced())
            system.trace("decided too long ago", bytes);
        return false;
    }
    // Publishes an ask's wait for `bytes` (on) or takes it back, where `published` says it
    // stands otherwise; the others see it at once (share()). The lock held.
    void publishAsk(bool &published, bool on, size_t bytes)
    {
        if (published == on)
            return;
        published = on;
        asksWaiting += on ? 1 : -1;
        asksWanting = on ? asksWanting + bytes : asksWanting - bytes;
        share();
    }
    // What the program's other processes in its memory groups count of this one
    // (shareProgramItems()), after every change of held, items or of what waits.
    void share() const
    {
        ProgramItems figures;
        figures.held = held;
        figures.kept = kept;
        figures.keptPictures = keptPictures;
        figures.mapped = mapped;
        figures.items = items;
        figures.waiting = drawsWaiting;
        figures.asks = asksWaiting;
        figures.wanting = asksWanting;
        figures.takes = takesWaiting;
        core.hard.shareItems(figures);
    }
    // What of held the files that items in the making mapped hold (noteItemFileMapped()).
    size_t mapped = 0;
    // Ends this thread's part of it, the lock held.
    void unmapItem() { mapped -= std::min(mapped, std::exchange(system.thread().itemMapped, 0)); }
};

void MemoryAdmission::letResultsGo(size_t most)
{
    // Where this process gives way to another of the program: the runs let go of the results
    // they keep and may make again, `most` bytes of them or a little more (all by default).
    mSystem.lockKeepers();
    for (const auto &keeper : mKeepers) {
        if (most == 0)
            break;
        const size_t freed = keeper.second(most);
        most -= std::min(most, freed);
    }
    mSystem.unlockKeepers();
}

int MemoryAdmission::addResultsKeeper(std::function<size_t(size_t)> letGo)
{
    mSystem.lockKeepers();
    mKeepers.emplace_back(++mKeeperTokens, std::move(letGo));
    const int token = mKeeperTokens;
    mSystem.unlockKeepers();
    return token;
}

void MemoryAdmission::removeResultsKeeper(int token)
{
    mSystem.lockKeepers();
    mKeepers.erase(std::remove_if(mKeepers.begin(), mKeepers.end(), [token](const auto &k) { return k.first == token; }),
                   mKeepers.end());
    mSystem.unlockKeepers();
}

size_t MemoryAdmission::endItem(size_t keep, size_t pictures, size_t *keptPictures)
{
    MemoryThread &t = mSystem.thread();
    if (!t.item)
        return 0;
    t.item = false;
    const size_t room = t.itemRoom;
    setItemUse(t, 0, 0, 0, 0);
    const size_t kept = std::min(keep, room);
    if (keptPictures)
        *keptPictures = std::min(pictures, kept);
    State &s = state();
    {
        const std::lock_guard<CoreLock> lock(s.lock);
        s.held -= std::min(room - kept, s.held);
        s.kept += kept;
        s.keptPictures += std::min(pictures, kept);
        --s.items;
        ++s.itemEnds;
        if (!t.gaveWay)
            ++s.itemsMade;
        s.unmapItem();
        s.share();
    }
    mSystem.notifyAll();
    return kept;
}

MemoryAdmission::MemoryAdmission(MemoryCore &core)
    : mCore(core)
    , mSystem(core.system)
{
}

MemoryAdmission::~MemoryAdmission()
{
    delete mState.load();
}

MemoryAdmission::State &MemoryAdmission::state() const
{
    // Made at its first use, not with the core: reading the limits opens the groups' files and
    // takes a slot in the table, which a process that never admits an item does without.
    State *s = mState.load(std::memory_order_acquire);
    if (s)
        return *s;
    auto *made = new State(mCore);
    if (mState.compare_exchange_strong(s, made, std::memory_order_acq_rel))
        return *made;
    delete made;
    return *s;
}

MemoryAdmission &MemoryAdmission::instance()
{
    return MemoryCore::process().admission;
}

void MemoryAdmission::join()
{
    state();
}

MemoryAdmission::Grant MemoryAdmission::admit(size_t bytes, const std::atomic<bool> *calledOff)
{
    if (bytes == 0)
        return Grant(this, 0, Grant::Budget);
    State &s = state();
    std::unique_lock<CoreLock> lock(s.lock);
    Waiter me{bytes, 0};
    s.waiting.push_back(&me);
    const auto given = [&] { return calledOff && calledOff->load(); };
    // Beside the program's other processes in its memory groups, the ask is claimed among them
    // before it is decided against what they were granted and ask for (memorygroups.h): two
    // that asked at once would each grant beside nothing of the other's. Only work that hears
    // the call-off waits for them; the window's own ask goes by this process's rule alone.
    const bool besideOthers = calledOff && s.besideOthers();
    GroupClaim claim;
    bool claimed = false, published = false, roomReadAgain = false, refused = false, taken = false;
    // Whether the last look that found only stopped ones at work found no room beside them.
    bool lacksBesideStopped = false;
    // Since when the others have been idle, as this ask last saw them (a zero time: not idle).
    std::chrono::steady_clock::time_point idleSince{};
    if (besideOthers)
        s.readOthers();
    const auto asked = mSystem.now();
    bool waited = false;
    const auto others = [&] { return besideOthers ? s.othersGranted : 0; };
    for (int looks = 0; !given();) {
        // Claimed once it would go by the figures last read, and decided by those read after
        // the claim; a claim kept from the look before was read after already.
        const bool goes = s.mayGo(me, others());
        if (goes && !besideOthers)
            break;
        if (goes && !claimed) {
            claim = mCore.hard.claim(MemoryClaim::Ask, bytes);
            claimed = true;
            s.readOthers();
        }
        if (claimed && s.mayGo(me)) {
            mSystem.reached(MemoryPoint::Granting);
            if (s.takeDecided(bytes)) {
                taken = true;
                break;
            }
            s.readOthers();
            continue;
        }
        // Only the claims of processes with higher numbers in its way: they withdraw as they
        // see this one, or take their room, which the next look finds. Otherwise the claim
        // goes before it waits for room, so that no process waits on a claim of one that
        // waits in turn.
        if (claimed && s.mayGo(me, s.othersDecided)) {
            ++s.decidesWaiting;
            mSystem.wait(lookAgain(looks++));
            --s.decidesWaiting;
            s.readOthers();
            waited = true;
            continue;
        }
        claim.withdraw();
        claimed = false;
        looks = 0;
        // The others in its way, where it would go without them: its wait for them is
        // published (what it asks for) before the figures that decide it are read. With
        // finished results kept, which their owner writes only once the item it waits for is
        // made, it waits as it stands only where it fits once all but what stays while it
        // waits has ended (groupview.h), or where no take of a process with a lower number
        // waits (only a take may wait on results kept: an ask counts them as ending); else it
        // gives way: as much of the results made ahead as keeps it from fitting so is let go,
        // the last first, to be made again.
        s.withNow = false;
        const bool withoutOthers = s.mayGo(me, 0);
        s.withNow = true;
        const bool forOthers = besideOthers && withoutOthers && !s.mayGo(me, s.othersGranted);
        // Where only stopped ones have work, its wait is not published: no room another lets
        // go serves it until they go on, and published, it would hold the asks of those after
        // it for as long as the stop. Nor once it has found so that it does not fit beside
        // them even then: the room alone, which gives back the work of those that run, counts
        // what they were granted and have not touched as free too, and a wait published on it
        // would have them give way to an ask that still does not fit once they have, as often
        // as they ask again.
        const bool forStopped = besideOthers && s.othersAtWork && !s.othersRunAtWork;
        if (forStopped || !s.othersStoppedAtWork)
            lacksBesideStopped = forStopped && !withoutOthers;
        if (forStopped || lacksBesideStopped)
            s.publishAsk(published, false, bytes);
        if (forOthers && !published && !forStopped && !lacksBesideStopped) {
            s.publishAsk(published, true, bytes);
            s.readOthers();
            continue;
        }
        // Past the room even without the others, it waits to be decided after those below it,
        // who count its results as ending: they are let go too, or both would wait for ever.
        // So too where a take of any of them waits: this wait is not published (it waits for
        // their work to end, not for room they hold), and that take may wait for those results
        // to end, which they do only once this item is made.
        // So too, all of them, where its wait is not published for stopped copies (above), whether
        // another waits or not: its owner writes them only after the stop, and the others count
        // them as ending; kept, they would hold an ask of another that fits once they go, and
        // every ask after that one, for as long as the stop.
        const bool pastRoom = besideOthers && !withoutOthers, unpublished = pastRoom || (forOthers && !published);
        const bool forStoppedAlone = forStopped || lacksBesideStopped;
        if ((forOthers || pastRoom) && s.kept != 0 && !s.mayGo(me, s.othersStaying)
            && (s.othersWaitBelow || (unpublished && (s.othersTakeWait || forStoppedAlone)))) {
            // As much as it lacks of the room beside what stays; all of them where it lacks none
            // of that and still does not fit, the groups as they stand now too full, and it has
            // waited a while beside a take below: that take may be on just those results (an
            // ask below counts them as ending, and waits on none of them). All of them where its
            // wait is not published for stopped copies: the take may wait on any of them.
            const size_t after = s.held + bytes + s.othersStaying;
            const bool takeWaitsLong = s.othersTakeBelow && mSystem.now() - asked >= kResultsKeptBesideATake;
            const size_t excess = forStoppedAlone || (unpublished && !pastRoom) ? SIZE_MAX
                : after > s.room                          ? after - s.room
                : takeWaitsLong                           ? SIZE_MAX
                                                          : 0;
            if (mSystem.traced())
                mSystem.trace("ask gives way", excess);
            lock.unlock();
            letResultsGo(excess);
            lock.lock();
        }
        // Past the room beside the others, holding nothing of its own that it would give back:
        // where they have no work of their own either, nothing ends that it could wait for. It
        // is refused, on the room read anew once more; its figures told. Not while an ask or a
        // take of a process with a lower number waits: that one is decided first, and where it
        // is refused its run may end, and its process with it.
        // Nor before they have been idle a while: a run that has just ended most often ends its
        // process, and its memory goes with it (a batch from a script beside another's giant).
        const bool othersIdle = besideOthers && s.othersThere && !s.othersAtWork && !s.othersWaitBelow;
        if (!othersIdle)
            idleSince = {};
        else if (idleSince == std::chrono::steady_clock::time_point{})
            idleSince = mSystem.now();
        if (othersIdle && s.held <= s.kept && s.held + bytes > s.room && mSystem.now() - idleSince >= kIdleBeforeRefusal) {
            if (!roomReadAgain) {
                roomReadAgain = true;
                lock.unlock();
                aloneRoom(); // the others with it
                lock.lock();
                continue;
            }
            refused = true;
            break;
        }
        if (mSystem.traced()) {
            char text[160];
            std::snprintf(text, sizeof text, "room %zu MB, now %zu MB, held %zu MB, others granted %zu MB, staying %zu MB%s%s",
                          s.room >> 20, s.roomNow >> 20, s.held >> 20, s.othersGranted >> 20, s.othersStaying >> 20,
                          forOthers ? ", for others" : "", s.othersAtWork ? ", others at work" : "");
            mSystem.trace("ask waits", bytes, text);
        }
        // Beside the others the room moves with what they take and let go, which nothing here
        // hears of: it is read again after a while.
        if (!besideOthers) {
            mSystem.wait(std::chrono::microseconds(0));
        } else {
            // What the program's other processes give back is seen in their table, with no
            // call of theirs to wake this wait.
            mSystem.wait(kOtherProcessesLook);
            lock.unlock();
            aloneRoom(); // the others with it
            lock.lock();
        }
        // A refusal is decided on the room as it stands when it is: one read after the wait.
        roomReadAgain = false;
        waited = true;
    }
    if (waited)
        s.waited += mSystem.now() - asked;
    const auto unpublish = [&] { s.publishAsk(published, false, bytes); };
    if (refused) {
        MemoryThread &t = mSystem.thread();
        t.refusal = s.rooms.refusalOf(bytes);
        if (mSystem.traced())
            mSystem.trace("ask refused", bytes);
        lock.unlock();
        mSystem.reached(MemoryPoint::Refused);
        lock.lock();
    }
    if (!taken && (refused || given() || !s.mayGo(me, others()))) {
        unpublish();
        s.waiting.erase(std::find(s.waiting.begin(), s.waiting.end(), &me));
        // Those queued behind it may go now.
        mSystem.notifyAll();
        return Grant(this, 0, Grant::Budget);
    }
    for (auto it = s.waiting.begin(); it != s.waiting.end(); ++it) {
        if (*it == &me) {
            s.waiting.erase(it);
            break;
        }
        (*it)->passedBy += bytes;
    }
    // Held is published before the claim is withdrawn (when it goes out of scope), and its
    // wait ends with it.
    if (!taken)
        s.take(bytes);
    unpublish();
    mSystem.notifyAll(); // the next in line may fit too
    return Grant(this, bytes, Grant::Budget);
}

MemoryAdmission::Grant MemoryAdmission::admit(size_t bytes)
{
    return admit(bytes, mSystem.callOff());
}

MemoryAdmission::Grant MemoryAdmission::tryAdmit(size_t bytes, size_t leave)
{
    if (bytes == 0)
        return Grant(this, 0, Grant::Budget);
    State &s = state();
    const std::lock_guard<CoreLock> lock(s.lock);
    // Those waiting that would go now come first; those that would not are passed, each by
    // no more than the budget.
    const auto mayGo = [&] {
        if (!s.fits(0, bytes, leave))
            return false;
        for (const Waiter *w : s.waiting)
            if (s.fits(0, w->bytes) || w->passedBy >= s.budget)
                return false;
        return true;
    };
    s.readOthers();
    if (!mayGo())
        return Grant(this, 0, Grant::Budget);
    // Claimed among the program's other processes, then decided beside what they were granted
    // and ask for (see admit()). It never waits: in its way now, it is asked again later.
    GroupClaim claim;
    if (s.besideOthers()) {
        claim = mCore.hard.claim(MemoryClaim::Ask, bytes);
        s.readOthers();
        if (!mayGo())
            return Grant(this, 0, Grant::Budget);
        mSystem.reached(MemoryPoint::Granting);
        if (!s.takeDecided(bytes))
            return Grant(this, 0, Grant::Budget);
    } else {
        s.take(bytes);
    }
    for (Waiter *w : s.waiting)
        w->passedBy += bytes;
    return Grant(this, bytes, Grant::Budget);
}

MemoryAdmission::Grant MemoryAdmission::tryAdmitWithinRoom(size_t bytes)
{
    aloneRoom();
    // A byte of the room left free beside all that is held keeps the grant within it, where
    // the first ask would otherwise go whatever its size.
    return tryAdmit(bytes, 1);
}

bool MemoryAdmission::makesItem() const
{
    return mSystem.thread().item;
}

bool MemoryAdmission::waitForOthersToDecide(int looked)
{
    const std::atomic<bool> *calledOff = mSystem.callOff();
    if (!calledOff || calledOff->load())
        return false;
    State &s = state();
    const std::lock_guard<CoreLock> lock(s.lock);
    ++s.decidesWaiting;
    mSystem.wait(lookAgain(looked));
    --s.decidesWaiting;
    return !calledOff->load();
}

// Waits, the lock held, until room is given back or an item ends (or a wake()); for the
// program's other processes, until it is worth looking again. The program's other processes
// leave out what a process whose items all wait was granted: it counts again in their figures
// (published here) before its take is checked anew and claimed, as any claim comes before the
// figures that decide it (memorygroups.h).
void MemoryAdmission::waitForOthers(GroupView::Wait who)
{
    State &s = state();
    ++s.drawsWaiting;
    s.share();
    if (mSystem.traced())
        mSystem.trace(who == GroupView::Wait::OtherProcesses ? "wait" : "wait for own items", 0);
    // Waiting for this process's own items, it looks again after a while as well: the verdict
    // that sent it here was read outside the lock, and what it waits for may have ended, its
    // call heard by no one, before the wait began.
    mSystem.wait(kOtherProcessesLook);
    --s.drawsWaiting;
    s.share();
}

// Ends a take's wait, the lock held.
void MemoryAdmission::endWait(TakeWait &wait)
{
    if (std::exchange(wait.here, false))
        --state().itemsWaiting;
    if (std::exchange(wait.published, false)) {
        --state().takesWaiting;
        state().share();
    }
}

// For a take that found `room` (GroupView::Room), the lock held: whether it looks again (true),
// or is refused or gives way (false). Work that can be called off (never the window's) waits
// for the program's other processes, its wait published first: the first time, it publishes
// and looks again at once, so that the figures that decide the wait are read after it. Then
// it waits while one at least of this process's other items makes its way (does not wait so
// itself), or where room says it fits once what it may wait for has ended (groupview.h);
// else it is refused, or gives way (itemGaveWay()): its item lets go of all it holds, and the
// process's finished results are let go to be made again.
bool MemoryAdmission::waitOrGiveWay(GroupView::Room room, const std::atomic<bool> *calledOff, TakeWait &wait)
{
    State &s = state();
    MemoryThread &t = mSystem.thread();
    bool &published = wait.published;
    GroupView::Taker taker;
    taker.calledOff = calledOff && calledOff->load();
    taker.hearsCallOff = calledOff != nullptr;
    taker.item = t.item;
    taker.items = s.items;
    // The others among them that wait: this one is not.
    taker.waiting = s.itemsWaiting - (wait.here ? 1 : 0);
    const bool others = mCore.hard.groupCounted() && s.besideOthers();
    if (taker.hearsCallOff && !taker.calledOff && !published && others) {
        ++s.takesWaiting;
        s.share();
        published = true;
        return true;
    }
    bool givesWay = false;
    const GroupView::Wait who = GroupView::mayWait(taker, room, &givesWay);
    if (who != GroupView::Wait::None) {
        if (!std::exchange(wait.here, true))
            ++s.itemsWaiting;
        waitForOthers(who);
        // What it decides next is decided on the room as it is then, read anew before it is
        // refused or gives way: the reading before the wait is older than what ended in it.
        wait.roomRead = false;
        return true;
    }
    // Nor refused on a room read before this process's own figures last moved: the check is
    // made outside the lock, and an item that ended meanwhile (or took its room) may have
    // turned a wait for the process's own items into a refusal on figures they no longer
    // hold. Giving way looks again only where another of its items has ended since: what it
    // lacked may have been that item's, and one that gave way beside stopped copies would
    // wait for the rest of the groups to let go of it, which they never hold (its turn comes
    // back once its process's items then in the making have ended, and those counted here
    // ended before it gave way). Where items only came or took room, it gives way: items that
    // each looked again as the others gave way and came back would go round for ever.
    const OwnFigures own = ownFigures(s);
    if (!taker.calledOff && !(wait.readAt == own) && (!givesWay || own.itemEnds != wait.readAt.itemEnds))
        return true;
    // Not refused, nor given way, on a room read before the others let go of what they held
    // then: once more with the room read anew. So under a memory group even where no other
    // copy is counted: one this copy cannot know of (another table, another pid namespace)
    // may have let go of what the room was counted beside.
    if (mCore.hard.groupCounted() && !std::exchange(wait.roomRead, true)) {
        s.lock.unlock();
        aloneRoom();
        s.lock.lock();
        return true;
    }
    endWait(wait);
    if (givesWay) {
        t.gaveWay = true;
        t.gaveWayUntilIdle = room == GroupView::Room::FitsOnceOthersIdle;
        t.othersAtGiveWay = t.checked.others;
        t.lackedAtGiveWay = t.checked.lacks;
        t.gaveWayToResults = room == GroupView::Room::GivesWay;
        // So too where the process's other items wait for it: made again at once, it would be
        // making its way each time they look, and they would wait for it for ever.
        t.gaveWayToItems = room == GroupView::Room::Lacks || taker.waiting > 0;
        t.itemsMadeSeen = s.itemsMade;
        t.itemEndsSeen = s.itemEnds;
        t.itemsAtGiveWay = s.items;
        if (mSystem.traced())
            mSystem.trace("gives way", 0);
    } else {
        t.refusal = t.checked;
        mSystem.reached(MemoryPoint::Refused);
    }
    return false;
}

void MemoryAdmission::TakeWait::end()
{
    if (!published && !here)
        return;
    const std::lock_guard<CoreLock> lock(admission.state().lock);
    admission.endWait(*this);
}

bool MemoryAdmission::drawPastBudget(size_t lacking, size_t beside)
{
    State &s = state();
    MemoryThread &t = mSystem.thread();
    const std::atomic<bool> *calledOff = mSystem.callOff();
    bool heapGivenBack = false;
    // Beside the program's other processes in its memory groups, claimed among them before
    // the figures that decide it are read, and taken (held, published) before the claims go
    // (memorygroups.h): as an ask, which their asks count, and as a block, which their blocks
    // count, since what the item takes of it next is often taken unchecked (a codec's own
    // buffers) and would otherwise find the room another process took on the same figure.
    // Kept while only the claims of processes with higher numbers stand in its way, as an
    // ask's and a block's are; withdrawn while it waits for room.
    GroupClaim asked, taken;
    TakeWait wait(*this);
    for (int looks = 0;;) {
        // Counted as being checked from before its check until it is taken, or waits.
        wait.look(lacking);
        bool beside = false;
        {
            const std::lock_guard<CoreLock> lock(s.lock);
            beside = s.besideOthers();
        }
        if (beside && !asked) {
            asked = mCore.hard.claim(MemoryClaim::Ask, lacking);
            taken = mCore.hard.claim(MemoryClaim::Block, lacking);
        }
        // The room read anew: the program's and the rest of its group's memory move.
        if (mCore.hard.set())
            aloneRoom();
        std::unique_lock<CoreLock> lock(s.lock);
        // With what the items' blocks hold past their rooms, which no grant counts (this item's
        // as it will be once the draw is taken), and what the takes checked on other threads
        // meanwhile would.
        const size_t beyondNow = t.pastRoom();
        const size_t itemBeyond = MemoryThread::past(t.itemUse() + beside, t.itemRoom + lacking);
        const size_t others = beyondRooms() - std::min(beyondRooms(), beyondNow);
        const size_t after = s.held + lacking + others + itemBeyond + checkingPastRooms();
        if (after < s.held)
            return false;
        // Alone: the item with the draw, its process's other items and finished results gone.
        const GroupView::Room room = mCore.hard.groupRoomHolds(after, t.itemRoom + lacking + itemBeyond);
        if (room == GroupView::Room::Fits) {
            mSystem.reached(MemoryPoint::Drawing);
            if (!beside)
                s.take(lacking);
            else if (!s.takeDecided(lacking))
                continue; // looked at again, its claims kept
            ++s.shortfalls;
            endWait(wait);
            return true;
        }
        // Those processes withdraw as they see this claim, or take their room, which the next
        // look finds; only work that hears the call-off waits for them (never the window's).
        if (room == GroupView::Room::FitsOnceOthersDecide && calledOff && !calledOff->load()) {
            ++s.decidesWaiting;
            mSystem.wait(lookAgain(looks++));
            --s.decidesWaiting;
            continue;
        }
        looks = 0;
        asked.withdraw();
        taken.withdraw();
        wait.checking(0);
        if (waitOrGiveWay(room, calledOff, wait))
            continue;
        // Not before what the allocator keeps unused has gone back, and the room been read
        // again without it.
        lock.unlock();
        if (t.gaveWay || heapGivenBack || !mCore.hard.giveBackFreeHeap())
            return false;
        heapGivenBack = true;
    }
}

bool MemoryAdmission::waitForOtherItems(GroupView::Room room, TakeWait &wait)
{
    const std::lock_guard<CoreLock> lock(state().lock);
    return waitOrGiveWay(room, mSystem.callOff(), wait);
}

MemoryAdmission::Grant MemoryAdmission::draw(size_t bytes, size_t beside)
{
    if (bytes == 0)
        return Grant(this, 0, Grant::Budget);
    MemoryThread &t = mSystem.thread();
    if (!t.item)
        return admit(bytes);
    beside = std::min(beside, bytes);
    // What the room lacks: what the draw holds past the part no draw holds and, where the
    // item's blocks leave it too little, what it holds beside them past the room.
    const size_t lacking = std::max(bytes - std::min(bytes, t.itemFree), beside != 0 ? t.pastRoom(beside) : 0);
    if (lacking != 0) {
        // Taken at once or past the budget, never waited for: see ItemRoom. Past the budget
        // only while every hard limit still leaves it room, the room read anew: what the
        // kernel would kill the program for instead fails this item alone. Under a memory
        // group always so: what the item takes of it next is taken unchecked (a codec's own
        // buffers), and the budget's grant, beside the other processes' grants within the
        // room alone, counts nothing of what they may still touch.
        Grant more = mCore.hard.groupCounted() ? Grant() : tryAdmit(lacking);
        if (!more && !drawPastBudget(lacking, beside)) {
            if (mSystem.traced())
                mSystem.trace("refused draw", lacking);
            ++t.refused;
            return Grant(this, 0, Grant::Drawn);
        }
        more.mBytes = 0; // now the item's
    }
    setItemUse(t, t.itemRoom + lacking, t.itemFree + lacking - bytes, t.itemBlocks, t.itemBeside + beside);
    if (mSystem.traced())
        mSystem.trace("draw", bytes);
    return Grant(this, bytes, Grant::Drawn, beside);
}

bool MemoryAdmission::Grant::tryMore(size_t bytes)
{
    if (bytes == 0)
        return true;
    MemoryAdmission &a = mOwner ? *mOwner : instance();
    MemoryThread &t = a.mSystem.thread();
    if (t.item && mKind == Drawn) {
        // Room the blocks hold again, as a draw's by default (draw()): a split decode's parts'
        // coefficients side by side, gone before its picture comes into the same room.
        const size_t lacking = bytes - std::min(bytes, t.itemFree);
        if (lacking != 0) {
            Grant more = a.tryAdmit(lacking);
            if (!more)
                return false;
            more.mBytes = 0;
        }
        a.setItemUse(t, t.itemRoom + lacking, t.itemFree + lacking - bytes, t.itemBlocks, t.itemBeside);
        mBytes += bytes;
        return true;
    }
    if (mBytes != 0 && mKind != Budget)
        return false;
    Grant more = a.tryAdmit(bytes);
    if (!more)
        return false;
    mOwner = &a;
    mKind = Budget;
    mBytes += std::exchange(more.mBytes, 0);
    return true;
}

void MemoryAdmission::Grant::reset()
{
    if (mBytes == 0)
        return;
    if (mOwner)
        mOwner->give(std::exchange(mBytes, 0), mKind, std::exchange(mPart, 0));
    mBytes = mPart = 0;
}

void MemoryAdmission::give(size_t bytes, Grant::Kind kind, size_t part)
{
    // Grants of a parent's admission mean nothing in its forked child, whose admission is new.
    if (mCore.abandoned())
        return;
    MemoryThread &t = mSystem.thread();
    // Within an item, what a draw gives back stays the item's: its picture, the script's
    // copies and the encoder live in that room next. Anything else goes back to the budget.
    if (kind == Grant::Drawn && t.handed && !t.item)
        return;
    if (kind == Grant::Drawn && t.item) {
        const size_t own = std::min(bytes, t.itemRoom - t.itemFree);
        setItemUse(t, t.itemRoom, t.itemFree + own, t.itemBlocks, t.itemBeside - std::min(part, t.itemBeside));
        bytes -= own;
    }
    if (bytes == 0)
        return;
    State &s = state();
    {
        const std::lock_guard<CoreLock> lock(s.lock);
        s.held -= std::min(bytes, s.held);
        if (kind == Grant::Kept) {
            s.kept -= std::min(bytes, s.kept);
            s.keptPictures -= std::min(part, s.keptPictures);
        }
        // Kept room let go the wrong way still leaves nothing counted as kept that is not held.
        s.kept = std::min(s.kept, s.held);
        s.keptPictures = std::min(s.keptPictures, s.kept);
        s.share();
    }
    mSystem.notifyAll();
}

MemoryAdmission::ItemRoom::ItemRoom(Grant room)
    : mOwner(room.mOwner ? *room.mOwner : instance())
{
    MemoryAdmission &a = mOwner;
    // What an item before it on this thread left behind goes back first.
    a.endItem(0);
    {
        const std::lock_guard<CoreLock> lock(a.state().lock);
        ++a.state().items;
        a.state().share();
    }
    MemoryThread &t = a.mSystem.thread();
    t.item = true;
    t.handed = false;
    t.gaveWay = t.gaveWayUntilIdle = t.gaveWayToResults = t.gaveWayToItems = false;
    const size_t bytes = std::exchange(room.mBytes, 0);
    a.setItemUse(t, bytes, bytes, 0, 0);
}

MemoryAdmission::ItemRoom::~ItemRoom()
{
    if (mActive)
        keep(0);
}

MemoryAdmission::Grant MemoryAdmission::ItemRoom::keep(size_t bytes, size_t pictures)
{
    if (!mActive)
        return {};
    mActive = false;
    size_t keptPictures = 0;
    const size_t kept = mOwner.endItem(bytes, pictures, &keptPictures);
    return Grant(&mOwner, kept, Grant::Kept, keptPictures);
}

size_t MemoryAdmission::ItemRoom::drawn() const
{
    const MemoryThread &t = mOwner.mSystem.thread();
    return mActive && t.item ? t.itemRoom - t.itemFree : 0;
}

MemoryAdmission::Grant MemoryAdmission::handOverItemRoom(size_t holds)
{
    MemoryThread &t = mSystem.thread();
    State &s = state();
    if (!t.item) {
        // Nothing was counted for it to hand over: what it holds is in use already, so it
        // is counted at once, past the budget if it must, never waited for.
        if (holds == 0)
            return Grant(this, 0, Grant::Budget);
        const std::lock_guard<CoreLock> lock(s.lock);
        s.take(holds);
        return Grant(this, holds, Grant::Budget);
    }
    t.item = false;
    t.handed = true;
    const size_t handed = t.itemRoom;
    setItemUse(t, 0, 0, 0, 0);
    {
        const std::lock_guard<CoreLock> lock(s.lock);
        --s.items;
        ++s.itemEnds;
        if (!t.gaveWay)
            ++s.itemsMade;
        s.unmapItem();
        s.share();
    }
    // A draw waiting for this item's room waits no longer for the item itself.
    mSystem.notifyAll();
    return Grant(this, handed, Grant::Budget);
}

void MemoryAdmission::setItemRoom(MemoryThread &t, size_t room, size_t free)
{
    setItemUse(t, room, free, t.itemBlocks, t.itemBeside);
}

void MemoryAdmission::setItemUse(MemoryThread &t, size_t room, size_t free, size_t blocks, size_t beside)
{
    const auto move = [](std::atomic<size_t> &sum, size_t before, size_t after) {
        if (after >= before)
            sum.fetch_add(after - before, std::memory_order_relaxed);
        else
            sum.fetch_sub(before - after, std::memory_order_relaxed);
    };
    if (room - free > t.itemRoom - t.itemFree)
        noteOwnTouch();
    move(mDrawn, t.itemRoom - t.itemFree, room - free);
    move(mBeyondRooms, t.pastRoom(), MemoryThread::past(blocks + beside, room));
    t.itemRoom = room;
    t.itemFree = free;
    t.itemBlocks = blocks;
    t.itemBeside = beside;
}

void MemoryAdmission::noteItemBlock(MemoryThread &t, ptrdiff_t bytes)
{
    if (!t.item)
        return;
    const size_t blocks = bytes >= 0 ? t.itemBlocks + size_t(bytes) : t.itemBlocks - std::min(t.itemBlocks, size_t(-bytes));
    const size_t pastBefore = t.pastRoom();
    setItemUse(t, t.itemRoom, t.itemFree, blocks, t.itemBeside);
    // What the others count of it moves with what its items hold past their rooms: told before
    // a block's pages are charged, and after they are gone.
    if (t.pastRoom() != pastBefore) {
        State &s = state();
        const std::lock_guard<CoreLock> lock(s.lock);
        s.share();
    }
}

size_t MemoryAdmission::checkingPastRooms() const
{
    const size_t all = mCheckingPast.load(std::memory_order_acquire), own = mSystem.thread().checkingPast;
    return all > own ? all - own : 0;
}

MemoryAdmission::OwnFigures MemoryAdmission::ownFigures(const State &s)
{
    return {s.items, s.itemEnds, s.held, s.kept};
}

MemoryAdmission::OwnFigures MemoryAdmission::ownFigures() const
{
    const std::lock_guard<CoreLock> lock(state().lock);
    return ownFigures(state());
}

void MemoryAdmission::setCheckingPast(MemoryThread &t, size_t bytes)
{
    // Most takes are never past a room: the shared count is left alone then.
    if (bytes == t.checkingPast)
        return;
    if (bytes > t.checkingPast)
        mCheckingPast.fetch_add(bytes - t.checkingPast, std::memory_order_acq_rel);
    else
        mCheckingPast.fetch_sub(t.checkingPast - bytes, std::memory_order_acq_rel);
    t.checkingPast = bytes;
}

bool MemoryAdmission::itemGaveWay() const
{
    return mSystem.thread().gaveWay;
}

bool MemoryAdmission::waitForTurn(size_t bytes, const std::atomic<bool> *calledOff)
{
    State &s = state();
    std::unique_lock<CoreLock> lock(s.lock);
    bool published = false;
    const auto unpublish = [&] { s.publishAsk(published, false, bytes); };
    // An item that fits only once the results this process made ahead are gone lets them go
    // before it asks again: kept, they would find it the same again, each time it is made.
    if (std::exchange(mSystem.thread().gaveWayToResults, false)) {
        lock.unlock();
        letResultsGo();
        lock.lock();
    }
    // One that gave way to the process's other items (none of them made its way then, or they
    // waited for it) asks again once one of them has been made, or none is left: asked at once,
    // it would take its room back before they could use it, and give way again, as often as it
    // is made again.
    if (std::exchange(mSystem.thread().gaveWayToItems, false))
        while (!(calledOff && calledOff->load()) && s.items > 0 && s.itemsMade <= mSystem.thread().itemsMadeSeen) {
            ++s.decidesWaiting;
            mSystem.wait(kOtherProcessesLook);
            --s.decidesWaiting;
        }
    // Whether the last look found only the work of stopped ones to wait for.
    bool forStopped = false;
    while (!(calledOff && calledOff->load())) {
        if (!forStopped)
            s.publishAsk(published, true, bytes);
        // An item that gave way where it would not fit even once the others' published work
        // had ended waits until they are idle, when the room tells what they hold.
        const bool untilIdle = mSystem.thread().gaveWayUntilIdle;
        const bool counted = mCore.hard.groupCounted(), waitBelow = counted && mCore.hard.othersWaitBelow();
        if (!counted || (!waitBelow && !(untilIdle && mCore.hard.othersAtWork()))) {
            unpublish();
            if (mSystem.traced())
                mSystem.trace("turn comes", bytes, waitBelow ? "others wait below" : "others idle");
            return true;
        }
        // Waiting for stopped ones alone, it waits unpublished: no room another lets go serves
        // it until they go on, and its ask would hold those after it for as long as the stop.
        // Their memory does not change while they are stopped; what may is what its own items
        // hold, and what the rest of the groups holds beside the work of those that run (which
        // the room alone gives back already): what others that ran let go past it, what is no
        // copy's. It asks again once another of its own items has been made since it gave way,
        // or every other one in the making then has ended (given way in turn: its own end is
        // one of them; one that gave way alone asks again for none of them), or once the rest has
        // let go of what its take lacked then: asked at every change, it would take its room and
        // give way again as often as another item comes and goes.
        forStopped = !waitBelow && !mCore.hard.othersRunAtWork();
        if (forStopped) {
            unpublish();
            // Its process's finished results go meanwhile, as an item's in its turn do: its
            // owner writes them only once this item is made, after the stop, and the others,
            // who count them as ending, would give way to them as often as they ask.
            if (s.kept != 0) {
                lock.unlock();
                letResultsGo();
                lock.lock();
            }
            const MemoryThread &t = mSystem.thread();
            bool comes = s.itemsMade > t.itemsMadeSeen
                || (t.itemsAtGiveWay > 1 && s.itemEnds >= t.itemEndsSeen + uint64_t(t.itemsAtGiveWay));
            size_t rest = SIZE_MAX;
            if (!comes) {
                size_t held[3] = {};
                lock.unlock();
                if (mSystem.processHolds(held))
                    rest = mCore.hard.groupBeyond(held[0], true);
                lock.lock();
                comes = rest < t.othersAtGiveWay && t.othersAtGiveWay - rest >= std::max(t.lackedAtGiveWay, kLetGoBesideStopped);
            }
            if (comes) {
                if (mSystem.traced()) {
                    char text[128];
                    std::snprintf(text, sizeof text, "beside stopped ones: rest %zu MB, %zu MB at giving way, lacked %zu MB",
                                  rest == SIZE_MAX ? 0 : rest >> 20, t.othersAtGiveWay >> 20, t.lackedAtGiveWay >> 20);
                    mSystem.trace("turn comes", bytes, text);
                }
                return true;
            }
        }
        // Its results go while it waits behind another's wait: a take may wait on them, and an
        // ask too, where it fits the room they are counted out of but not the groups as they
        // stand, which they fill until this process writes them, after this item.
        if (waitBelow && s.kept != 0) {
            lock.unlock();
            letResultsGo();
            lock.lock();
        }
        ++s.decidesWaiting;
        mSystem.wait(kOtherProcessesLook);
        --s.decidesWaiting;
    }
    unpublish();
    return false;
}

void MemoryAdmission::noteItemFileMapped(size_t bytes)
{
    MemoryThread &t = mSystem.thread();
    if (!t.item || bytes == 0)
        return;
    State &s = state();
    const std::lock_guard<CoreLock> lock(s.lock);
    // Never more of its room than the item was granted.
    const size_t more = std::min(bytes, t.itemRoom - std::min(t.itemRoom, t.itemMapped));
    t.itemMapped += more;
    s.mapped += more;
    s.share();
}

void MemoryAdmission::wake()
{
    // Taken and let go, so that a waiter that read its flag before it was set is in its wait
    // by now and hears the call.
    { const std::lock_guard<CoreLock> lock(state().lock); }
    mSystem.notifyAll();
}

bool MemoryAdmission::wouldAdmit(size_t already, size_t bytes, size_t leave) const
{
    const std::lock_guard<CoreLock> lock(state().lock);
    return state().fits(already, bytes, leave);
}

void MemoryAdmission::setBudget(size_t bytes)
{
    State &s = state();
    {
        const std::lock_guard<CoreLock> lock(s.lock);
        s.chosenBudget = bytes;
        s.budget = budgetWithin(s.room, bytes);
    }
    mSystem.notifyAll();
}

size_t MemoryAdmission::budget() const
{
    const std::lock_guard<CoreLock> lock(state().lock);
    return state().budget;
}

size_t MemoryAdmission::defaultBudget() const
{
    const MemoryLimits limits = mSystem.limits();
    const ProgramNow now = programNow(mCore, limits);
    size_t room = SIZE_MAX;
    for (const MemoryLimitKind k : kKinds)
        room = std::min(room, roomUnder(mSystem, limits.of(k),
                                        (now.bytes[int(k)] > now.mapped ? now.bytes[int(k)] - now.mapped : 0) + now.beside(k), k));
    return budgetWithin(room, 0);
}

MemoryAdmission::AloneRoom MemoryAdmission::aloneRoom() const
{
    State &s = state();
    MemoryLimits limits;
    {
        const std::lock_guard<CoreLock> lock(s.lock);
        limits = s.limits;
    }
    // Read before the lock: reading what the program holds takes a read of /proc.
    const ProgramNow now = programNow(mCore, limits, &s.readings);
    const std::lock_guard<CoreLock> lock(s.lock);
    s.follow(now);
    mSystem.notifyAll(); // a budget that grew may let a waiter go
    return s.rooms;
}

MemoryAdmission::AloneRoom MemoryAdmission::aloneRoomFor(const MemoryCost &cost, bool *touched) const
{
    AloneRoom room;
    bool wasTouched = false;
    for (int read = 0; read <= kReadsTouched; ++read) {
        const uint64_t touches = ownTouches();
        room = aloneRoom();
        wasTouched = ownTouches() != touches;
        if (room.fits(cost) || !wasTouched)
            break;
    }
    if (touched)
        *touched = wasTouched;
    return room;
}

size_t MemoryAdmission::asked(const MemoryCost &cost) const
{
    // Read with the limits, as the state is made.
    state();
    return mAsksResident.load(std::memory_order_relaxed) ? cost.resident : cost.bytes;
}

bool MemoryAdmission::AloneRoom::fits(const MemoryCost &cost) const
{
    for (const MemoryLimitKind k : kKinds)
        if (cost.under(k) > (k == MemoryLimitKind::Resident ? std::max(resident, residentAsRead) : of(k)))
            return false;
    return true;
}

bool MemoryAdmission::fitsAlone(const MemoryCost &cost) const
{
    // What the allocator keeps unused goes back before anything is refused.
    if (aloneRoom().fits(cost) || (mCore.hard.giveBackFreeHeap() && aloneRoom().fits(cost)))
        return true;
    mSystem.thread().refusal = aloneRoom().refusalOf(asked(cost));
    if (mSystem.traced())
        mSystem.trace("too large", cost.bytes);
    return false;
}

bool MemoryAdmission::fitsAloneInTurn(const MemoryCost &cost, const std::atomic<bool> *calledOff)
{
    const auto off = [calledOff] { return calledOff && calledOff->load(); };
    const size_t wanting = asked(cost);
    bool published = false, lacksBesideStopped = false;
    for (;;) {
        // Not refused on a reading the process's own items touched more of their rooms during.
        const AloneRoom alone = aloneRoomFor(cost, nullptr);
        bool fits = alone.fits(cost);
        const bool waits = calledOff && !off() && alone.othersAtWork;
        if (mSystem.traced()) {
            char text[96];
            std::snprintf(text, sizeof text, "room %zu MB, others at work %d", alone.least() >> 20, int(alone.othersAtWork));
            mSystem.trace("fits alone in turn", cost.bytes, text);
        }
        // What the allocator keeps unused goes back before anything is refused.
        if (!fits && !waits && mCore.hard.giveBackFreeHeap())
            fits = aloneRoom().fits(cost);
        if (fits || !waits) {
            if (published) {
                const std::lock_guard<CoreLock> lock(state().lock);
                state().publishAsk(published, false, wanting);
            }
            if (!fits && !off()) {
                mSystem.thread().refusal = alone.refusalOf(wanting);
                if (mSystem.traced())
                    mSystem.trace("too large", cost.bytes);
                mSystem.reached(MemoryPoint::Refused);
            }
            return fits && !off();
        }
        // The others' work holds what the room cannot tell of them: its turn is once they are
        // idle, its wait published (an ask) and holding nothing. Not while only stopped ones
        // have work, nor once it has found that it does not fit beside them alone (admit()
        // tells why).
        // Its process's finished results go while it waits beside stopped ones alone (see
        // waitForTurn()).
        if (!alone.othersRunAtWork) {
            lacksBesideStopped = true;
            letResultsGo();
        } else if (!alone.othersStoppedAtWork) {
            lacksBesideStopped = false;
        }
        const std::lock_guard<CoreLock> lock(state().lock);
        state().publishAsk(published, alone.othersRunAtWork && !lacksBesideStopped, wanting);
        ++state().decidesWaiting;
        mSystem.wait(kOtherProcessesLook);
        --state().decidesWaiting;
    }
}

size_t MemoryAdmission::roomAlone() const
{
    return aloneRoom().least();
}

void MemoryAdmission::setLimitForTests(const MemoryLimits &limits)
{
    State &s = state();
    {
        const std::lock_guard<CoreLock> lock(s.lock);
        s.forced = limits;
        s.readLimit();
    }
    mSystem.notifyAll();
}

void MemoryAdmission::setLimitForTests(size_t bytes, MemoryLimitKind kind)
{
    MemoryLimits limits;
    limits.of(kind) = bytes;
    setLimitForTests(limits);
}

size_t MemoryAdmission::held() const
{
    const std::lock_guard<CoreLock> lock(state().lock);
    return state().held;
}

size_t MemoryAdmission::kept() const
{
    const std::lock_guard<CoreLock> lock(state().lock);
    return state().kept;
}

int MemoryAdmission::waiting() const
{
    const std::lock_guard<CoreLock> lock(state().lock);
    return int(state().waiting.size()) + state().drawsWaiting + state().decidesWaiting;
}

size_t MemoryAdmission::takePeak()
{
    const std::lock_guard<CoreLock> lock(state().lock);
    return std::exchange(state().mostHeld, state().held);
}

double MemoryAdmission::waitedSeconds() const
{
    const std::lock_guard<CoreLock> lock(state().lock);
    return std::chrono::duration<double>(state().waited).count();
}

size_t MemoryAdmission::shortfalls() const
{
    const std::lock_guard<CoreLock> lock(state().lock);
    return state().shortfalls;
}

} // namespace gb
