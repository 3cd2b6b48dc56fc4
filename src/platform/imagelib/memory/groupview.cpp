#include "platform/imagelib/memory/groupview.h"

#include <algorithm>
#include <cstdint>

namespace gb {

namespace {

// What another process of the program may take unchecked while its items are in the making,
// beyond what it was granted: what its heaps keep of freed blocks, the libraries' small
// allocations, its threads' stacks as they grow. Left free beside each, as the margin of a
// check leaves room for the process's own.
constexpr size_t kUncheckedMargin = size_t(32) << 20;

// Sums of figures read from the table, each bounded by a folder's limit, never wrap.
size_t plus(size_t a, size_t b)
{
    return a > SIZE_MAX - b ? SIZE_MAX : a + b;
}

size_t less(size_t a, size_t b)
{
    return a > b ? a - b : 0;
}

} // namespace

GroupView::Counted GroupView::counted(const OtherSlot &slot, bool claims)
{
    const size_t asking = claims ? slot.asking : 0, taking = claims ? slot.taking : 0;
    // What a process whose items all wait was granted is not touched while they wait: they
    // wait for the others, and take it, each block checked, once there is room. An ask of
    // its granted starts an item, which may then touch all it was granted, the ask with it.
    const bool goes = slot.items == 0 || slot.waiting < slot.items || asking != 0;
    const size_t grant = goes ? plus(less(slot.held, slot.large), asking) : 0;
    const size_t margin = goes && (slot.items > 0 || asking != 0) ? kUncheckedMargin : 0;
    Counted counted;
    // Its blocks being taken are in what it may touch where its grant covers them (charged,
    // a block leaves the grant untouched as it enters memory.stat); the rest is not yet in
    // memory.stat, and counts beside it until it is. A draw past an item's room, claimed as
    // an ask and as a block, so counts as the grant it adds.
    counted.untouched = plus(std::max(grant, taking), margin);
    // All it was granted for items not yet ended (its finished results' room left out, let go
    // as its owner writes them), its asks with it, and its blocks past that grant, which the
    // room counts among the rest of the groups once they are charged.
    counted.granted = plus(plus(slot.held - slot.kept, asking), less(taking, grant));
    return counted;
}

GroupView::Others GroupView::gather(const std::vector<OtherSlot> &slots)
{
    Others others;
    for (const OtherSlot &slot : slots) {
        others.beside = true;
        if (slot.held == 0 && slot.items == 0 && slot.asking == 0 && slot.taking == 0)
            continue;
        // Every claim counted as taken; and, for what this process may wait for, without
        // those of processes with higher numbers, which decide after it.
        const bool higher = slot.higher;
        const Counted now = counted(slot, true), decided = counted(slot, !higher);
        others.untouched = plus(others.untouched, now.untouched);
        others.untouchedDecided = plus(others.untouchedDecided, decided.untouched);
        others.granted = plus(others.granted, now.granted);
        others.grantedDecided = plus(others.grantedDecided, decided.granted);
        // All it was granted, touched or not, its finished results kept among it (let go as
        // its owner writes them): the room alone may count a little more than is free once
        // they end, never less, and every take is checked against the groups now.
        others.inItems = plus(others.inItems, slot.held);
        if (slot.waiting < slot.items)
            others.makeTheirWay = true;
        else if (slot.items > 0)
            (higher ? others.giveWay : others.waitBelow) = true;
        // Nothing of it waits: its finished results are written and let go, its claims
        // decided, a grant outside any item (a window's decode) ended.
        else if (slot.held != 0 || slot.asking != 0 || slot.taking != 0)
            others.endOnTheirOwn = true;
    }
    return others;
}

size_t GroupView::beyond(Count count) const
{
    size_t most = 0;
    for (const Folder &folder : mFolders) {
        if (!folder.read)
            continue;
        const Others &program = folder.others;
        const size_t held = count == Count::Now       ? plus(folder.rest, program.untouched)
                          : count == Count::Decided ? plus(folder.rest, program.untouchedDecided)
                                                    : less(folder.rest, program.inItems);
        most = std::max(most, less(held, folder.above));
    }
    return most;
}

bool GroupView::othersBeside() const
{
    return std::any_of(mFolders.begin(), mFolders.end(), [](const Folder &folder) { return folder.read && folder.others.beside; });
}

size_t GroupView::granted(bool decided) const
{
    size_t most = 0;
    for (const Folder &folder : mFolders)
        most = std::max(most, decided ? folder.others.grantedDecided : folder.others.granted);
    return most;
}

bool GroupView::othersMakeTheirWay() const
{
    return std::any_of(mFolders.begin(), mFolders.end(), [](const Folder &folder) { return folder.others.makeTheirWay; });
}

bool GroupView::othersMayGiveBack() const
{
    return std::any_of(mFolders.begin(), mFolders.end(), [](const Folder &folder) {
        const Others &program = folder.others;
        return program.makeTheirWay || program.giveWay || program.endOnTheirOwn;
    });
}

bool GroupView::othersWaitOnThis() const
{
    return std::any_of(mFolders.begin(), mFolders.end(), [](const Folder &folder) { return folder.others.waitBelow; });
}

bool GroupView::leaves(const Block &block, size_t others, size_t grown, bool othersBeside)
{
    size_t untouched = 0;
    size_t resident = block.held[0];
    // The group's count is what its limit is held against.
    if (block.limit[0] != 0) {
        if (grown != 0 && block.counted > block.roomWithOwn - std::min(block.roomWithOwn, grown))
            return false;
        resident = plus(resident, others);
        // Beside other processes of the program, the group's limit leaves room for all this
        // one's items were granted and have not touched, this block among it: what they take
        // unchecked later (a codec's own buffers, an output that grows) would find it taken
        // otherwise. So whether or not those make items now: the room the grants were counted
        // in takes their finished results and their items as given back, and a first ask goes
        // whatever its size, while what they keep once they have let go of that room stays
        // theirs. Alone, the room the grants are counted in sees to it.
        if (othersBeside && block.granted > block.imagesHold)
            untouched = block.granted - block.imagesHold;
    }
    for (int k = 0; k < 3; ++k) {
        const size_t limit = block.limit[k];
        if (limit == 0)
            continue;
        const size_t now = k == 0 ? resident : block.held[k];
        const size_t take = k == 0 ? std::max(block.more, untouched) : block.more;
        const size_t after = now + take;
        if (after < take || after > limit || limit - after < block.margin)
            return false;
    }
    return true;
}

GroupView::Room GroupView::block(const Block &block) const
{
    const size_t now = beyond(Count::Now), decided = beyond(Count::Decided);
    const bool beside = othersBeside();
    if (leaves(block, now, less(now, block.before), beside))
        return Room::Fits;
    if (decided < now && leaves(block, decided, less(decided, block.before), beside))
        return Room::FitsOnceOthersDecide;
    return Room::Lacks;
}

GroupView::Room GroupView::draw(size_t imagesHold, size_t room, size_t before) const
{
    // Alone in its groups the process is held to the room as it was read, as it always was.
    if (!othersBeside())
        return Room::Fits;
    if (imagesHold > room)
        return Room::Lacks;
    if (less(beyond(Count::Now), before) <= room - imagesHold)
        return Room::Fits;
    return less(beyond(Count::Decided), before) <= room - imagesHold ? Room::FitsOnceOthersDecide : Room::Lacks;
}

bool GroupView::fits(const Ask &ask)
{
    const size_t after = ask.held + ask.already + ask.bytes;
    if (ask.leave != 0 && (after < ask.held || after + ask.leave < after || after + ask.leave > ask.room))
        return false;
    if (ask.others != 0 && (after < ask.held || after + ask.others < after || after + ask.others > ask.room))
        return false;
    return (ask.held <= ask.kept && ask.already == 0) || after <= ask.budget;
}

GroupView::Wait GroupView::mayWait(const Taker &taker, const GroupView *view, bool *givesWay)
{
    if (givesWay)
        *givesWay = false;
    if (taker.calledOff)
        return Wait::None;
    if (taker.item && taker.items - taker.waiting > 1)
        return Wait::ThisProcess;
    if (!taker.hearsCallOff || !view)
        return Wait::None;
    if (view->othersMayGiveBack())
        return Wait::OtherProcesses;
    // Every item of theirs waits too, one of them on this one's: this one gives way, and its
    // item waits its turn to be made again (MemoryAdmission::itemGaveWay()).
    if (taker.item && view->othersWaitOnThis() && givesWay)
        *givesWay = true;
    return Wait::None;
}

} // namespace gb
