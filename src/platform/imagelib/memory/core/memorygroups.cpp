#include "platform/imagelib/memory/core/memorygroups.h"

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdint>

namespace gb {

namespace {

// Counts beyond this in a slot are no process's.
constexpr int kMostItems = 1 << 16;

} // namespace

std::vector<OtherSlot> takenSlots(SharedSlots &slots)
{
    // Whose each slot is, ready or not yet (a copy taking its slot holds nothing yet, and tells
    // its start once it is ready): what the member lists' copies are matched with.
    std::vector<OtherSlot> found;
    if (!slots.intact())
        return found;
    const uint64_t number = slots.processNumber();
    for (int f = 0; f < slots.files(); ++f)
        if (const MemoryTableFile *table = slots.file(f))
            for (const MemoryTableSlot &slot : table->processes) {
                const uint64_t owner = slot.owner.load();
                if (owner == 0 || slot.process.load() == number)
                    continue;
                OtherSlot other;
                other.pid = int64_t(owner & kSlotPidBits);
                other.ready = (owner & kSlotReady) != 0;
                other.started = other.ready ? slot.started.load() : 0;
                other.space = other.ready ? slot.space.load() : 0;
                found.push_back(other);
            }
    return found;
}

std::vector<OtherSlot> readOtherSlots(SharedSlots &slots, uint64_t folder, size_t cap, MemorySystem *system,
                                      const std::vector<ProgramCopy> &below, const std::vector<uint64_t> &gone)
{
    std::vector<OtherSlot> found;
    if (!slots.intact())
        return found;
    const auto bounded = [cap](const std::atomic<uint64_t> &figure) { return size_t(std::min<uint64_t>(figure.load(), cap)); };
    const auto counted = [](const std::atomic<int32_t> &count) { return std::clamp(count.load(), 0, kMostItems); };
    const uint64_t number = slots.processNumber();
    const int64_t pid = slots.pid();
    const int place = slots.ownPlace();
    const int files = slots.files();
    const MemoryTableSlot *own = slots.own();
    const uint64_t ownStarted = own ? own->started.load() : 0, ownSpace = slots.space();
    // Who decides first of two, as both of them see it, and as they take turns with the copies
    // they cannot count (MemoryGroups::unknownBefore()): one of a pid namespace below the
    // other's comes first, since it cannot see the other (the other finds it among the
    // copies below, the one below finds itself among those the other's slot names); of two
    // namespaces neither sees, and within one, the one that started first, then the lower
    // pid, then the first slot; one whose slot does not tell when it started after every one
    // that does, so that the order holds over three as over two (by start for two, by pid for
    // the third, it would go round). Each reads the same slots for it, so both find the same
    // one first: two that each went last would each wait for the other's claims to be withdrawn.
    const auto higher = [&](const OtherSlot &other, const MemoryTableSlot &slot, int at) {
        if (other.space != ownSpace && other.space != 0 && ownSpace != 0) {
            if (std::any_of(below.begin(), below.end(), [&](const ProgramCopy &c) { return c.started == other.started; }))
                return false;
            if (ownStarted != 0
                && std::any_of(std::begin(slot.below), std::end(slot.below), [&](const std::atomic<uint64_t> &started) {
                       return started.load() == ownStarted;
                   }))
                return true;
        }
        if ((other.started == 0) != (ownStarted == 0))
            return other.started == 0;
        if (other.started != ownStarted)
            return other.started > ownStarted;
        return other.pid != pid ? other.pid > pid : at > place;
    };
    for (int f = 0; f < files; ++f) {
        const MemoryTableFile *table = slots.file(f);
        if (!table)
            continue;
        for (int i = 0; i < MemoryTableFile::kSlots; ++i) {
            const MemoryTableSlot &slot = table->processes[i];
            const uint64_t owner = slot.owner.load();
            if (!(owner & kSlotReady) || slot.process.load() == number)
                continue;
            if (folder != 0 && std::none_of(std::begin(slot.folders), std::end(slot.folders),
                                            [folder](const std::atomic<uint64_t> &f) { return f.load() == folder; }))
                continue;
            // In the order their owner stores them the other way round (MemoryGroups): a claim
            // before what replaces it.
            OtherSlot other;
            other.pid = int64_t(owner & kSlotPidBits);
            other.asking = bounded(slot.asking);
            other.taking = bounded(slot.taking);
            other.held = bounded(slot.held);
            other.kept = std::min(other.held, bounded(slot.kept));
            other.large = bounded(slot.large);
            other.items = counted(slot.items);
            other.waiting = counted(slot.waiting);
            other.asks = counted(slot.asks);
            other.takes = counted(slot.takes);
            other.wanting = bounded(slot.wanting);
            other.beat = slot.beat.load();
            const uint64_t started = slot.started.load(), space = slot.space.load();
            // A copy below this one's namespace that the member lists no longer name is not in
            // the groups: killed where no lock tells it, its slot would hold its grants for ever.
            if (started != 0 && space != ownSpace && std::find(gone.begin(), gone.end(), started) != gone.end())
                continue;
            other.started = started;
            other.space = space;
            other.higher = higher(other, slot, f * MemoryTableFile::kSlots + i);
            const uint64_t boot[2] = {slot.boot[0].load(), slot.boot[1].load()};
            // Taken again meanwhile, those figures were not its; let go, or of another running
            // system, they are no one's here. One whose owner cannot be told counts: its memory
            // may be here (its waits count as long as its beat is fresh, GroupView::gather()).
            const SlotOwner whose = slot.owner.load() != owner ? SlotOwner::Ended : slots.owner(f, i, owner, started, space, boot);
            if (whose == SlotOwner::Ended || whose == SlotOwner::Elsewhere)
                continue;
            other.lives = whose == SlotOwner::Lives
                || (started != 0 && space != ownSpace
                    && std::any_of(below.begin(), below.end(), [started](const ProgramCopy &c) { return c.started == started; }));
            found.push_back(other);
            if (system)
                system->reached(MemoryPoint::SlotRead);
        }
    }
    // A cut found while they were read leaves nothing to believe.
    if (!slots.intact())
        found.clear();
    return found;
}

MemoryGroups::MemoryGroups(MemorySystem &system, const MemoryGroup &group, const std::string &tablePath)
    : mSystem(system)
    , mLimit(group.limit)
{
    for (const LimitedFolder &limited : group.limited)
        mFolders.push_back({limited.folder, limited.limit, limited.v2, memoryFolderId(limited.folder)});
    // Without the table, or past the folders a slot names, a folder is still counted, by what
    // the kernel sees alone.
    if (!mFolders.empty())
        mReadings = system.openGroups(group, tablePath);
    // A process tells that it runs by its beat alone while its items are in the making: an
    // item of a giant publishes nothing for seconds, and the others must not take it for a
    // copy stopped or killed where no lock tells it (GroupView::kKnownStopped). The readings
    // outlive the beats (their thread ends before they go).
    if (mReadings && mReadings->table().own()) {
        GroupReadings *readings = mReadings.get();
        MemorySystem *clock = &system;
        mReadings->keepBeating(std::chrono::microseconds(GroupView::kBeatEvery), [readings, clock] {
            beatInSlot(readings->table(), clock->now());
        });
    }
}

MemoryGroups::~MemoryGroups() = default;

uint64_t MemoryGroups::now() const
{
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(mSystem.now().time_since_epoch()).count());
}

std::vector<ProgramCopy> MemoryGroups::copiesBefore() const
{
    const uint64_t at = now();
    {
        const std::lock_guard<std::mutex> lock(mEarlierMutex);
        // Read again now and then: a copy of a namespace below this one's may start later.
        if (mEarlierRead && at - std::min(at, mEarlierReadAt) < kCopiesReadAgain)
            return mEarlier;
    }
    const std::vector<ProgramCopy> copies = mReadings->copies();
    const auto self = std::find_if(copies.begin(), copies.end(), [](const ProgramCopy &c) { return c.self; });
    std::vector<ProgramCopy> found;
    if (self != copies.end())
        for (const ProgramCopy &c : copies)
            if (!c.self && (c.below || c.started < self->started || (c.started == self->started && c.pid < self->pid)))
                found.push_back(c);
    const std::lock_guard<std::mutex> lock(mEarlierMutex);
    mEarlierRead = true;
    mEarlierReadAt = at;
    for (const ProgramCopy &c : found)
        if (c.below)
            seeBelow(c.started);
    mEarlier = std::move(found);
    return mEarlier;
}

bool MemoryGroups::unknownBefore(const std::function<std::vector<OtherSlot>()> &readSlots) const
{
    // The copies that come before this one, as the groups' member lists name them, read once:
    // those that started before it, and those of pid namespaces below this one's, which do not
    // see it (none that starts later comes before it, but a process of such a namespace, read
    // once: a later one is counted by the kernel alone). Each counts through its slot where
    // this process's table has one of it (the same start, and the same pid where the namespace
    // is this one's); one that has none (another table, none, another user's) can be counted
    // by nothing, and this one takes turns with it: it waits for it to end (others()). A copy
    // that starts later, and sees this one, waits so for this one; the first goes.
    // Read and let go under the lock, looked at outside it: the looks are the system's, where
    // another thread may go meanwhile.
    const std::vector<ProgramCopy> earlier = copiesBefore();
    if (earlier.empty())
        return false;
    // Whom such a copy is counted by: a slot of this table, in whatever folder.
    const std::vector<OtherSlot> slots = readSlots();
    const uint64_t space = mReadings->table().space();
    bool unknown = false;
    std::vector<ProgramCopy> ended;
    // A slot that does not tell when its process started (its /proc is not of its own pid
    // namespace) may be any copy's: each such slot counts one copy not found otherwise.
    // One being taken tells its pid alone: it is the copy of that pid, where its namespace is
    // this one's, or a copy that is not yet counted.
    size_t untold = size_t(
        std::count_if(slots.begin(), slots.end(), [](const OtherSlot &slot) { return slot.ready && slot.started == 0; }));
    for (const ProgramCopy &c : earlier) {
        const bool counted = std::any_of(slots.begin(), slots.end(), [&](const OtherSlot &slot) {
            if (!slot.ready)
                return !c.below && slot.pid == c.pid;
            return slot.started == c.started && (slot.space != space || space == 0 || slot.pid == c.pid);
        });
        if (counted)
            continue;
        if (untold != 0) {
            --untold;
            continue;
        }
        if (mReadings->lives(c)) {
            unknown = true;
            break;
        }
        ended.push_back(c);
    }
    if (!ended.empty()) {
        const std::lock_guard<std::mutex> lock(mEarlierMutex);
        mEarlier.erase(std::remove_if(mEarlier.begin(), mEarlier.end(),
                                      [&](const ProgramCopy &c) {
                                          return std::any_of(ended.begin(), ended.end(), [&](const ProgramCopy &e) {
                                              return e.pid == c.pid && e.started == c.started;
                                          });
                                      }),
                       mEarlier.end());
    }
    return unknown;
}

bool MemoryGroups::shared() const
{
    return mReadings && mReadings->table().seen();
}

bool MemoryGroups::same(const MemoryGroup &group) const
{
    return std::equal(mFolders.begin(), mFolders.end(), group.limited.begin(), group.limited.end(),
                      [](const Folder &a, const LimitedFolder &b) {
                          return a.path == b.folder && a.limit == b.limit && a.v2 == b.v2;
                      });
}

void MemoryGroups::learnFrom(const MemoryGroups &earlier) const
{
    if (&earlier == this)
        return;
    std::vector<uint64_t> seen;
    {
        const std::lock_guard<std::mutex> lock(earlier.mEarlierMutex);
        seen = earlier.mSeenBelow;
    }
    const std::lock_guard<std::mutex> lock(mEarlierMutex);
    for (const uint64_t started : seen)
        seeBelow(started);
}

void MemoryGroups::seeBelow(uint64_t started) const
{
    if (started == 0 || std::find(mSeenBelow.begin(), mSeenBelow.end(), started) != mSeenBelow.end())
        return;
    if (mSeenBelow.size() == kSeenBelow)
        mSeenBelow.erase(mSeenBelow.begin());
    mSeenBelow.push_back(started);
}

GroupView::Others MemoryGroups::others(const Folder &folder) const
{
    GroupView::Others others;
    if (!mReadings)
        return others;
    SharedSlots &slots = mReadings->table();
    // No process holds more of a folder than its limit: what a slot says past it is no one's.
    std::vector<ProgramCopy> below;
    std::vector<uint64_t> gone;
    if (slots.seen()) {
        for (const ProgramCopy &c : copiesBefore())
            if (c.below)
                below.push_back(c);
        const std::lock_guard<std::mutex> lock(mEarlierMutex);
        for (const uint64_t started : mSeenBelow)
            if (std::none_of(below.begin(), below.end(), [started](const ProgramCopy &c) { return c.started == started; }))
                gone.push_back(started);
    }
    // Named in this one's slot before any is counted as coming first: the one below reads it
    // there to find the same (readOtherSlots()). Past the slot's places, one more is not named,
    // nor counted as first here.
    if (below.size() > size_t(kMemoryTableBelow))
        below.resize(size_t(kMemoryTableBelow));
    if (MemoryTableSlot *own = slots.own())
        for (int k = 0; k < kMemoryTableBelow; ++k) {
            const uint64_t started = k < int(below.size()) ? below[size_t(k)].started : 0;
            if (own->below[k].load() != started)
                own->below[k].store(started);
        }
    const std::vector<OtherSlot> read = readOtherSlots(slots, folder.id, folder.limit, &mSystem, below, gone);
    others = GroupView::gather(read, now());

    // Without a slot of its own (no table could be had, every file is full, or it was cut) this
    // process is counted by none of them: what it was granted and has not touched would be
    // theirs to take. So it takes room only once it is the first copy of the program in these
    // groups to have started (ProgramCopies, programcopies.h) and no process of the table counts
    // in them; until then every take and ask of its work waits, as for their items making their
    // way, hearing Abort (its window's takes are refused), and what they hold now stays in the
    // room: an item that does not fit it waits its turn, until they have ended, rather than be
    // refused for them (GroupView::othersAtWork()). The first goes as though alone, since those
    // after it take nothing. It ends: the first waits for none of them, each other one only for
    // those that started before it, and the table's processes, which cannot see it, never for
    // it.
    // What such a copy holds stays while this one waits: it comes first, and may wait on what
    // this one holds; so a take here gives way rather than wait for it.
    // The waits of the table's processes that come first still stand: this one gives way to
    // them as it would.
    const auto givesThemAll = [&] {
        const bool waitBelow = others.waitBelow, takeBelow = others.takeBelow, takeWaits = others.takeWaits;
        others = GroupView::Others{};
        others.waitBelow = waitBelow;
        others.takeBelow = takeBelow;
        others.takeWaits = takeWaits;
        others.beside = others.makeTheirWay = others.atWork = true;
        others.untouched = others.untouchedDecided = others.untouchedStaying = folder.limit;
        others.granted = others.grantedDecided = others.grantedStaying = folder.limit;
    };
    if (!slots.seen()) {
        if (others.beside || unknownBefore([] { return std::vector<OtherSlot>(); }))
            givesThemAll();
    }
    // A copy of the program that comes before this one and that it cannot count (it has no
    // slot in this one's table) is given all the room, as this one is by it while this one has
    // none: what it was granted and has not touched is not known.
    else if (unknownBefore([&] { return takenSlots(slots); })) {
        givesThemAll();
    }
    // With a file of the table it cannot read it counts not all of them: it leaves them all the
    // room there is (SharedSlots::counted()).
    else if (!slots.counted()) {
        others.beside = true;
        others.untouched = others.untouchedDecided = folder.limit;
    }
    return others;
}

GroupView MemoryGroups::view(size_t own, Count order) const
{
    // Whoever reads the others while a wait or a claim of its own is published tells that it
    // runs: each of its looks again reads them (GroupView::kWaitsFresh).
    if (MemoryTableSlot *slot = mReadings ? mReadings->table().own() : nullptr)
        if (slot->asks.load() != 0 || slot->takes.load() != 0 || slot->asking.load() != 0 || slot->taking.load() != 0)
            beatInSlot(mReadings->table(), mSystem.now());
    GroupView view;
    for (size_t k = 0; k < mFolders.size(); ++k) {
        const Folder &folder = mFolders[k];
        GroupView::Folder read;
        read.limit = folder.limit;
        read.above = folder.limit > mLimit ? folder.limit - mLimit : 0;
        read.others = others(folder);
        size_t held = 0;
        read.read = mReadings && mReadings->held(k, held);
        if (read.read)
            read.rest = held > own ? held - own : 0;
        if (order == Count::Alone)
            read.others = GroupView::around(read.others, others(folder));
        view.add(read);
    }
    return view;
}

size_t MemoryGroups::beyond(size_t own, Count count, bool *othersBeside, size_t *decided, bool *atWork) const
{
    const GroupView groups = view(own, count);
    if (othersBeside)
        *othersBeside = groups.othersBeside();
    if (atWork)
        *atWork = groups.othersAtWork();
    if (decided)
        *decided = groups.beyond(GroupView::Count::Decided);
    return groups.beyond(count == Count::Now ? GroupView::Count::Now : GroupView::Count::Alone);
}

bool MemoryGroups::othersMakeTheirWay() const
{
    return view(0).othersMakeTheirWay();
}

bool MemoryGroups::othersWaitBelow() const
{
    return view(0).othersWaitBelow();
}

bool MemoryGroups::othersTakeBelow() const
{
    return view(0).othersTakeBelow();
}

bool MemoryGroups::othersAtWork() const
{
    return view(0).othersAtWork();
}

bool MemoryGroups::othersRunAtWork() const
{
    return view(0).othersRunAtWork();
}

size_t MemoryGroups::othersGranted(size_t *decided, size_t *staying) const
{
    const Figures read = figures(0);
    if (decided)
        *decided = read.decided;
    if (staying)
        *staying = read.staying;
    return read.granted;
}

MemoryGroups::Figures MemoryGroups::figures(size_t own) const
{
    const GroupView groups = view(own, Count::Alone);
    Figures read;
    read.beyond = groups.beyond(GroupView::Count::Alone);
    read.beyondNow = groups.beyond(GroupView::Count::Now);
    read.granted = groups.granted();
    read.decided = groups.granted(GroupView::Count::Decided);
    read.staying = groups.granted(GroupView::Count::Later);
    read.waitBelow = groups.othersWaitBelow();
    read.takeWaits = groups.othersTakeWait();
    read.takeBelow = groups.othersTakeBelow();
    read.atWork = groups.othersAtWork();
    read.runAtWork = groups.othersRunAtWork();
    read.stoppedAtWork = groups.othersStoppedAtWork();
    read.beside = groups.othersBeside();
    return read;
}

void shareInSlot(SharedSlots &table, size_t held, size_t kept, int items, int waiting, int asks, size_t wanting, int takes)
{
    MemoryTableSlot *slot = table.own();
    if (!slot)
        return;
    // A reader loads held before kept, and what its items were granted (held less kept) must
    // read no less than on either side of the change: kept is stored before held where it
    // goes down (a result let go takes as much from both), after it where it goes up (an
    // item ends keeping part of its room).
    slot->waiting.store(waiting);
    slot->wanting.store(wanting);
    slot->asks.store(asks);
    slot->takes.store(takes);
    const size_t heldBefore = slot->held.load(), keptBefore = slot->kept.load();
    if (kept < keptBefore) {
        slot->kept.store(kept);
        table.storing(heldBefore, keptBefore, held, kept);
        slot->held.store(held);
    } else {
        slot->held.store(held);
        table.storing(heldBefore, keptBefore, held, kept);
        slot->kept.store(kept);
    }
    slot->items.store(items);
}

void shareLargeInSlot(SharedSlots &table, size_t large)
{
    if (MemoryTableSlot *slot = table.own())
        slot->large.store(large);
}

void beatInSlot(SharedSlots &table, std::chrono::steady_clock::time_point now)
{
    MemoryTableSlot *slot = table.own();
    if (!slot)
        return;
    // Never back: a thread that read the clock before a stop and stores after it would tell
    // the others, for a moment, that a process deciding a take beside them does not run
    // (GroupView::kDecidedFresh).
    const uint64_t beat = uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count()) + 1;
    uint64_t before = slot->beat.load();
    while (before < beat && !slot->beat.compare_exchange_weak(before, beat)) {
    }
}

void claimInSlot(SharedSlots &table, MemoryClaim kind, size_t bytes)
{
    if (MemoryTableSlot *slot = table.own())
        (kind == MemoryClaim::Ask ? slot->asking : slot->taking).fetch_add(bytes);
}

void withdrawInSlot(SharedSlots &table, MemoryClaim kind, size_t bytes)
{
    if (MemoryTableSlot *slot = table.own())
        (kind == MemoryClaim::Ask ? slot->asking : slot->taking).fetch_sub(bytes);
}

void MemoryGroups::share(size_t held, size_t kept, int items, int waiting, int asks, size_t wanting, int takes) const
{
    if (!mReadings)
        return;
    shareInSlot(mReadings->table(), held, kept, items, waiting, asks, wanting, takes);
    beatInSlot(mReadings->table(), mSystem.now());
    mSystem.reached(MemoryPoint::Published);
}

void MemoryGroups::shareLarge(size_t large) const
{
    if (!mReadings)
        return;
    shareLargeInSlot(mReadings->table(), large);
    mSystem.reached(MemoryPoint::Published);
}

void MemoryGroups::claim(MemoryClaim kind, size_t bytes) const
{
    if (!mReadings || !mReadings->table().own())
        return;
    claimInSlot(mReadings->table(), kind, bytes);
    beatInSlot(mReadings->table(), mSystem.now());
    mSystem.reached(kind == MemoryClaim::Ask ? MemoryPoint::Asking : MemoryPoint::Taking);
}

void MemoryGroups::withdraw(MemoryClaim kind, size_t bytes) const
{
    if (!mReadings)
        return;
    withdrawInSlot(mReadings->table(), kind, bytes);
    mSystem.reached(MemoryPoint::Withdrawn);
}

} // namespace gb
