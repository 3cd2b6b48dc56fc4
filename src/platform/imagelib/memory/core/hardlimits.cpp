#include "platform/imagelib/memory/core/hardlimits.h"

#include "platform/imagelib/memory/core/memorycore.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace gb {

namespace {

constexpr MemoryLimitKind kKinds[] = {MemoryLimitKind::Resident, MemoryLimitKind::AddressSpace, MemoryLimitKind::Data};

} // namespace

HardLimits::HardLimits(MemoryCore &core)
    : mCore(core)
    , mSystem(core.system)
{
}

HardLimits::~HardLimits() = default;

void HardLimits::setGroup(const MemoryGroup &group)
{
    {
        std::lock_guard<std::mutex> lock(mGroupMutex);
        if (group.limit == 0 ? !mGroups : mGroups && mGroups->same(group))
            return;
    }
    // Opened outside the lock: opening takes a slot of the table, a step of the protocol.
    std::shared_ptr<const MemoryGroups> made =
        group.limit == 0 ? nullptr : std::make_shared<const MemoryGroups>(mSystem, group);
    std::shared_ptr<const MemoryGroups> old;
    std::lock_guard<std::mutex> lock(mGroupMutex);
    // Threads that find the limits unread at once each open them, and the last replaces the
    // others: it keeps what theirs have learnt meanwhile.
    if (made && mGroups && mGroups->same(group))
        made->learnFrom(*mGroups);
    // The groups let go, their files closed, once the last check that holds them ends.
    old = std::exchange(mGroups, std::move(made));
    mGroupCounted.store(group.limit != 0, std::memory_order_release);
}

bool HardLimits::groupCounted() const
{
    return mGroupCounted.load(std::memory_order_relaxed);
}

std::shared_ptr<const MemoryGroups> HardLimits::countedGroups() const
{
    if (!mGroupCounted.load(std::memory_order_acquire))
        return nullptr;
    std::lock_guard<std::mutex> lock(mGroupMutex);
    return mGroups;
}

size_t HardLimits::groupBeyond(size_t own, bool alone, bool *othersBeside, size_t *decided, bool *atWork) const
{
    if (othersBeside)
        *othersBeside = false;
    if (decided)
        *decided = 0;
    if (atWork)
        *atWork = false;
    const std::shared_ptr<const MemoryGroups> groups = countedGroups();
    return groups ? groups->beyond(own, alone ? MemoryGroups::Count::Alone : MemoryGroups::Count::Now, othersBeside, decided,
                                   atWork)
                  : 0;
}

bool HardLimits::othersMakeTheirWay() const
{
    const std::shared_ptr<const MemoryGroups> groups = countedGroups();
    return groups && groups->othersMakeTheirWay();
}

bool HardLimits::othersWaitBelow() const
{
    const std::shared_ptr<const MemoryGroups> groups = countedGroups();
    return groups && groups->othersWaitBelow();
}

bool HardLimits::othersTakeBelow() const
{
    const std::shared_ptr<const MemoryGroups> groups = countedGroups();
    return groups && groups->othersTakeBelow();
}

bool HardLimits::othersAtWork() const
{
    const std::shared_ptr<const MemoryGroups> groups = countedGroups();
    return groups && groups->othersAtWork();
}

bool HardLimits::othersRunAtWork() const
{
    const std::shared_ptr<const MemoryGroups> groups = countedGroups();
    return groups && groups->othersRunAtWork();
}

MemoryGroups::Figures HardLimits::groupFigures(size_t own) const
{
    const std::shared_ptr<const MemoryGroups> groups = countedGroups();
    return groups ? groups->figures(own) : MemoryGroups::Figures{};
}

void HardLimits::publishLarge(const MemoryGroups &groups)
{
    // What the large blocks hold less the results' pictures, which count once, as touched.
    const size_t large = mLargeShared.load(std::memory_order_relaxed);
    const size_t pictures = mKeptPictures.load(std::memory_order_relaxed);
    groups.shareLarge(large > pictures ? large - pictures : 0);
    if (mSystem.traced())
        mSystem.tracePublishedLarge(large);
}

void HardLimits::shareItems(const ProgramItems &items)
{
    const std::shared_ptr<const MemoryGroups> groups = countedGroups();
    if (!groups)
        return;
    const size_t granted = items.held - std::min(items.held, items.kept);
    mItemsGranted.store(granted - std::min(granted, items.mapped), std::memory_order_relaxed);
    mItemsKept.store(items.kept, std::memory_order_relaxed);
    // What its items may still touch (their grant less their blocks) reads no less than on
    // either side: pictures kept come off the blocks before their room leaves the grant, and
    // go back on after their room has left the results.
    const bool morePictures = items.keptPictures > mKeptPictures.exchange(items.keptPictures);
    if (morePictures) {
        mSystem.lockLarge();
        publishLarge(*groups);
        mSystem.unlockLarge();
    }
    // The others count what it may still touch as what it holds less its blocks: with what its
    // items hold past their rooms among it, buffers a decoder drew beside a block that outgrew
    // its room, and fills only as it decodes, are among it once the block is charged.
    const size_t held = items.held + mCore.admission.beyondRooms();
    groups->share(held, items.kept, items.items, items.waiting, items.asks, items.wanting, items.takes);
    if (!morePictures) {
        mSystem.lockLarge();
        publishLarge(*groups);
        mSystem.unlockLarge();
    }
    if (mSystem.traced())
        mSystem.tracePublished(held, items.kept, items.items, items.waiting);
}

void HardLimits::shareLargeLocked(size_t large)
{
    mLargeShared.store(large, std::memory_order_relaxed);
    if (const std::shared_ptr<const MemoryGroups> groups = countedGroups())
        publishLarge(*groups);
}

GroupClaim HardLimits::claim(MemoryClaim kind, size_t bytes) const
{
    return GroupClaim(*this, kind, bytes);
}

GroupClaim::GroupClaim(const HardLimits &limits, MemoryClaim kind, size_t bytes)
    : mGroups(limits.countedGroups())
    , mKind(kind)
    , mBytes(bytes)
{
    // The claim stays with the groups it was made in, should they be replaced meanwhile.
    if (mGroups)
        mGroups->claim(kind, bytes);
}

GroupClaim::GroupClaim(GroupClaim &&other) noexcept
    : mGroups(std::move(other.mGroups))
    , mKind(other.mKind)
    , mBytes(other.mBytes)
{
}

GroupClaim &GroupClaim::operator=(GroupClaim &&other) noexcept
{
    if (this != &other) {
        withdraw();
        mGroups = std::move(other.mGroups);
        mKind = other.mKind;
        mBytes = other.mBytes;
    }
    return *this;
}

void GroupClaim::withdraw()
{
    if (const std::shared_ptr<const MemoryGroups> groups = std::exchange(mGroups, nullptr))
        groups->withdraw(mKind, std::exchange(mBytes, 0));
}

void GroupClaim::withdraw(size_t bytes)
{
    bytes = std::min(bytes, mBytes);
    if (mGroups && bytes != 0) {
        mGroups->withdraw(mKind, bytes);
        mBytes -= bytes;
    }
}

void HardLimits::setLimits(const MemoryLimits &hard, const MemoryLimits &room, size_t largeOwn, size_t groupOthers,
                           size_t ownApart, bool othersAtWork)
{
    mOwnApart.store(ownApart, std::memory_order_relaxed);
    mOthersAtWork.store(othersAtWork, std::memory_order_relaxed);
    mLargeOwn.store(largeOwn, std::memory_order_relaxed);
    mGroupOthers.store(groupOthers, std::memory_order_relaxed);
    for (const MemoryLimitKind k : kKinds) {
        mLimit[int(k)].store(hard.of(k), std::memory_order_relaxed);
        mRoom[int(k)].store(hard.of(k) != 0 ? room.of(k) : SIZE_MAX, std::memory_order_relaxed);
    }
    mSet.store(hard.resident != 0 || hard.addressSpace != 0 || hard.data != 0, std::memory_order_release);
}

bool HardLimits::set() const
{
    return mSet.load(std::memory_order_acquire);
}

bool HardLimits::roomHolds(size_t imagesHold) const
{
    if (!set())
        return true;
    for (const MemoryLimitKind k : kKinds)
        if (imagesHold > mRoom[int(k)].load(std::memory_order_relaxed))
            return false;
    return true;
}

bool HardLimits::giveBackFreeHeap()
{
    return set() && mSystem.giveBackFreeHeap();
}

GroupView::Block HardLimits::blockOf(const size_t held[3], size_t more, size_t imagesHold, size_t counted,
                                     size_t roomWithOwn, size_t ownRest) const
{
    GroupView::Block block;
    for (const MemoryLimitKind k : kKinds) {
        block.limit[int(k)] = mLimit[int(k)].load(std::memory_order_relaxed);
        block.held[int(k)] = held[int(k)];
    }
    block.more = more;
    block.imagesHold = imagesHold;
    block.pictures = mKeptPictures.load(std::memory_order_relaxed);
    block.kept = mItemsKept.load(std::memory_order_relaxed);
    block.granted = mItemsGranted.load(std::memory_order_relaxed);
    block.drawn = mCore.admission.drawn();
    block.apart = mOwnApart.load(std::memory_order_relaxed);
    // The item's blocks as they were when the rest of its own block was not among them, with
    // its decoders' own buffers beside them, which the room holds as well.
    const MemoryThread &t = mSystem.thread();
    const size_t itemBlocks = t.item ? t.itemBlocks - std::min(t.itemBlocks, ownRest) : 0;
    const size_t beside = t.item ? t.itemBeside : 0;
    const auto past = [&t, beside](size_t blocks) { return MemoryThread::past(blocks + beside, t.itemRoom); };
    block.inRoom = std::min(more, t.item ? MemoryThread::past(t.itemRoom, itemBlocks + beside) : 0);
    block.beyond = mCore.admission.beyondRooms() + mCore.admission.checkingPastRooms();
    if (t.item)
        block.beyond -= std::min(block.beyond, past(t.itemBlocks) - past(itemBlocks));
    block.counted = counted;
    block.roomWithOwn = roomWithOwn;
    block.before = mGroupOthers.load(std::memory_order_relaxed);
    block.margin = kMargin;
    return block;
}

GroupView::Room HardLimits::processLeaves(size_t more, size_t imagesHold, size_t counted, size_t roomWithOwn, size_t ownRest)
{
    size_t held[3] = {};
    // What cannot be read refuses nothing: the counted room still holds.
    if (!mSystem.processHolds(held))
        return GroupView::Room::Fits;
    // The groups as they stand now beside the process holding what it holds (its resident
    // pages): read after the process's own, so that pages the process touches between the two
    // reads count as others' (never too few; its shared memory, which statm does not tell
    // apart, counts so too).
    GroupView view;
    const std::shared_ptr<const MemoryGroups> groups =
        mLimit[int(MemoryLimitKind::Resident)].load(std::memory_order_relaxed) != 0 ? countedGroups() : nullptr;
    if (groups)
        view = groups->view(held[int(MemoryLimitKind::Resident)]);
    const GroupView::Block block = blockOf(held, more, imagesHold, counted, roomWithOwn, ownRest);
    GroupView::Room room = view.block(block);
    // A verdict on what the others' work leaves (gives way, waits until they are idle, or is
    // refused) is not made on the table read once before memory.stat: room another process
    // took meanwhile and touched would be in both, as its grant and as the group's charge.
    // The table is read again after memory.stat, as the room alone reads it.
    if (groups && (room == GroupView::Room::GivesWay || room == GroupView::Room::FitsOnceOthersIdle || room == GroupView::Room::Lacks)) {
        view = groups->view(held[int(MemoryLimitKind::Resident)], MemoryGroups::Count::Alone);
        room = view.block(block);
    }
    mSystem.thread().checked = {counted, roomWithOwn, view.beyond(GroupView::Count::Alone), held[0], block.limit[0],
                                room == GroupView::Room::GivesWay || room == GroupView::Room::FitsOnceOthersIdle ? view.lacksAlone(block) : 0};
    if (mSystem.traced() && block.limit[0] != 0) {
        char text[160];
        std::snprintf(text, sizeof text, "own %zu others %zu before %zu granted %zu beside %d room %d",
                      held[0] >> 10, view.beyond(GroupView::Count::Now) >> 10, block.before >> 10,
                      block.granted >> 10, int(view.othersBeside()), int(room));
        mSystem.trace("check", more, text);
    }
    return room;
}

bool HardLimits::leave(size_t more, size_t imagesHold, bool readProcess)
{
    return room(more, imagesHold, readProcess) == GroupView::Room::Fits;
}

GroupView::Room HardLimits::room(size_t more, size_t imagesHold, bool readProcess, size_t ownRest)
{
    if (!set())
        return GroupView::Room::Fits;
    // Every large block held is counted here, those the room already took as the program's own
    // among them: they are given back to the room, not counted twice.
    const size_t counted = imagesHold + more;
    const size_t room = mRoom[int(MemoryLimitKind::Resident)].load(std::memory_order_relaxed);
    const size_t own = mLargeOwn.load(std::memory_order_relaxed);
    const size_t roomWithOwn = room > SIZE_MAX - own ? SIZE_MAX : room + own;
    // Past the room, what the others' work holds is in it: the item waits its turn until they
    // are idle rather than be refused for it (GroupView::block()).
    if (counted < more || counted > roomWithOwn) {
        // As the room counted the rest of the groups when it was read: what of it would have to go.
        mSystem.thread().checked = {counted, roomWithOwn, mGroupOthers.load(std::memory_order_relaxed), 0,
                                    mLimit[int(MemoryLimitKind::Resident)].load(std::memory_order_relaxed),
                                    counted < more ? SIZE_MAX : counted - roomWithOwn};
        return counted >= more && mOthersAtWork.load(std::memory_order_relaxed) ? GroupView::Room::FitsOnceOthersIdle
                                                                                : GroupView::Room::Lacks;
    }
    if (!readProcess)
        return GroupView::Room::Fits;
    // What the allocator keeps unused is given back before the block waits or is refused.
    const GroupView::Room found = processLeaves(more, imagesHold, counted, roomWithOwn, ownRest);
    if (found == GroupView::Room::Fits || found == GroupView::Room::FitsOnceOthersDecide || !giveBackFreeHeap())
        return found;
    return processLeaves(more, imagesHold, counted, roomWithOwn, ownRest);
}

GroupView::Room HardLimits::groupRoomHolds(size_t imagesHold, size_t alone)
{
    const bool fits = roomHolds(imagesHold);
    if (!groupCounted() || mLimit[int(MemoryLimitKind::Resident)].load(std::memory_order_relaxed) == 0)
        return fits ? GroupView::Room::Fits : GroupView::Room::Lacks;
    // Past the room of a limit that is no group's, nothing another process gives back helps.
    const size_t room = mRoom[int(MemoryLimitKind::Resident)].load(std::memory_order_relaxed);
    if (!fits && imagesHold <= room)
        return GroupView::Room::Lacks;
    size_t held[3] = {};
    if (!mSystem.processHolds(held))
        return fits ? GroupView::Room::Fits : GroupView::Room::Lacks;
    const std::shared_ptr<const MemoryGroups> groups = countedGroups();
    GroupView view = groups ? groups->view(held[int(MemoryLimitKind::Resident)]) : GroupView();
    const size_t before = mGroupOthers.load(std::memory_order_relaxed);
    GroupView::Room found = view.draw(imagesHold, alone, room, before);
    // As for a block (processLeaves()): a verdict on what the others' work leaves is made on
    // the table read on either side of memory.stat.
    if (groups && (found == GroupView::Room::GivesWay || found == GroupView::Room::FitsOnceOthersIdle || found == GroupView::Room::Lacks)) {
        view = groups->view(held[int(MemoryLimitKind::Resident)], MemoryGroups::Count::Alone);
        found = view.draw(imagesHold, alone, room, before);
    }
    mSystem.thread().checked = {alone, room, view.beyond(GroupView::Count::Alone), held[0],
                                mLimit[int(MemoryLimitKind::Resident)].load(std::memory_order_relaxed),
                                found == GroupView::Room::GivesWay || found == GroupView::Room::FitsOnceOthersIdle
                                    ? view.drawLacksAlone(alone, room, before)
                                    : 0};
    return found;
}

} // namespace gb
