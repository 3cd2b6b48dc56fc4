#include "platform/imagelib/memory/core/groupview.h"

#include <algorithm>
#include <cstdint>

namespace gb {

namespace {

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
    // Its finished results are touched already, in memory.stat: what its items may touch is
    // what they were granted less what their blocks hold.
    const size_t grant = goes ? plus(less(slot.held - slot.kept, slot.large), asking) : 0;
    const size_t margin = goes && (slot.items > 0 || asking != 0) ? GroupView::kUncheckedMargin : 0;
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

GroupView::Others GroupView::gather(const std::vector<OtherSlot> &slots, uint64_t now)
{
    Others others;
    for (const OtherSlot &read : slots) {
        others.beside = true;
        // A process whose waits nobody looked at for a while does not run: it waits for
        // nothing, and its claims are not being decided.
        const uint64_t since = read.beat > now ? read.beat - now : now - read.beat;
        const bool runs = read.beat != 0 && since <= kWaitsFresh;
        OtherSlot slot = read;
        if (!runs)
            slot.asks = slot.takes = 0, slot.wanting = 0;
        const bool higher = slot.higher && runs;
        // One that has not beaten for long does not run: its work does not end while it is
        // stopped, and never where it was killed, so it is not work to wait for; what it holds
        // still counts below. Its claims do not: a claim is room not yet taken, and one that
        // goes on decides its take anew before it touches any of it (kDecidedFresh). What it
        // was charging as it stopped, a part of a block at most, is within the margin kept for
        // it while it claims.
        const bool stopped = read.beat != 0 && since > kKnownStopped;
        others.atWork = others.atWork
            || (!stopped && (slot.items > 0 || slot.asking != 0 || slot.taking != 0 || slot.held > slot.kept));
        // Its items, though, end once it goes on, where it is shown to live: a picture that
        // does not fit beside what it holds waits for that rather than be refused.
        others.stoppedAtWork = others.stoppedAtWork || (stopped && read.lives && slot.items > 0);
        others.waitBelow = others.waitBelow || (!higher && (slot.takes > 0 || slot.asks > 0));
        others.takeBelow = others.takeBelow || (!higher && slot.takes > 0);
        others.takeWaits = others.takeWaits || slot.takes > 0;
        // What the asks of a process with a lower number wait for is theirs before this one's
        // asks: room another process lets go for them (giving way) goes to them. It stays while
        // this one waits: an ask of this one that waits behind them keeps no results a take
        // may wait on while they wait in turn.
        if (!higher && slot.asks > 0) {
            others.granted = plus(others.granted, slot.wanting);
            others.grantedDecided = plus(others.grantedDecided, slot.wanting);
            others.grantedStaying = plus(others.grantedStaying, slot.wanting);
        }
        if (slot.held == 0 && slot.items == 0 && slot.asking == 0 && slot.taking == 0)
            continue;
        // Every claim of one that runs counted as taken; and, for what this process may wait
        // for, without those of processes with higher numbers, which decide after it.
        Counted now = counted(slot, !stopped), decided = counted(slot, !higher && !stopped);
        const bool margined = slot.items > 0 && slot.waiting < slot.items;
        if (stopped && (slot.asking != 0 || slot.taking != 0) && !margined) {
            now.untouched = plus(now.untouched, kUncheckedMargin);
            decided.untouched = plus(decided.untouched, kUncheckedMargin);
        }
        others.untouched = plus(others.untouched, now.untouched);
        others.untouchedDecided = plus(others.untouchedDecided, decided.untouched);
        // A stopped one's work does not end while it is stopped: all it has stays, in the
        // groups' charge, and what it may still touch beside it, in the room alone (Count::Alone)
        // and in what stays (Count::Later); not as grants beside that room too.
        if (stopped) {
            others.untouchedStopped = plus(others.untouchedStopped, now.untouched);
            others.untouchedStaying = plus(others.untouchedStaying, now.untouched);
            continue;
        }
        others.granted = plus(others.granted, now.granted);
        others.grantedDecided = plus(others.grantedDecided, decided.granted);
        // All it was granted, touched or not, its finished results kept among it (let go as
        // its owner writes them), and while it makes items, the blocks they took past their
        // grants: the room alone may count a little more than is free once they end, never
        // less, and every take is checked against the groups now. Without items, its blocks
        // past its grants are pictures its windows keep, which stay.
        const size_t work = plus(slot.held, slot.items > 0 ? less(slot.large, slot.held - slot.kept) : 0);
        others.inItems = plus(others.inItems, work);
        others.makeTheirWay = others.makeTheirWay || slot.waiting < slot.items;
        // A process that waits holds what it has until its wait ends: its items' rooms, and
        // the results its owner can write only once the item it waits for is made (a take
        // that waits, or an ask with results kept behind it, published for as long). This one
        // waits on it only where its number is higher (it waits on this one only where this
        // one holds nothing it waits for, or gives way): so waits only ever go to processes
        // that wait on nothing or have higher numbers, and none come round. What stays is what
        // it holds: its claims, which it withdraws where they do not fit, none of it.
        if ((slot.takes > 0 || (slot.asks > 0 && slot.kept > 0)) && !higher) {
            const Counted holds = counted(slot, false);
            others.untouchedStaying = plus(others.untouchedStaying, holds.untouched);
            others.grantedStaying = plus(others.grantedStaying, plus(holds.granted, slot.kept));
        } else {
            others.inItemsEnding = plus(others.inItemsEnding, work);
        }
    }
    return others;
}

GroupView::Others GroupView::around(const Others &before, const Others &after)
{
    Others others = after;
    others.inItems = std::max(before.inItems, after.inItems);
    others.untouchedStopped = std::max(before.untouchedStopped, after.untouchedStopped);
    others.inItemsEnding = std::max(before.inItemsEnding, after.inItemsEnding);
    // Work at either read may be in memory.stat: a copy that ended between them left its
    // memory in the charge read, and what it held is no reason to refuse. So it is beside this
    // one as well: a take alone in its groups is refused where it does not fit at once.
    others.atWork = before.atWork || after.atWork;
    others.stoppedAtWork = before.stoppedAtWork || after.stoppedAtWork;
    others.beside = before.beside || after.beside;
    return others;
}

size_t GroupView::beyond(Count count) const
{
    size_t most = 0;
    for (const Folder &folder : mFolders) {
        if (!folder.read)
            continue;
        const Others &program = folder.others;
        size_t held = folder.rest;
        switch (count) {
        case Count::Now:
            held = plus(held, program.untouched);
            break;
        case Count::Decided:
            held = plus(held, program.untouchedDecided);
            break;
        case Count::Later:
            held = plus(less(held, program.inItemsEnding), program.untouchedStaying);
            break;
        case Count::Alone:
            held = plus(less(held, program.inItems), program.untouchedStopped);
            break;
        }
        most = std::max(most, less(held, folder.above));
    }
    return most;
}

bool GroupView::othersBeside() const
{
    return std::any_of(mFolders.begin(), mFolders.end(), [](const Folder &folder) { return folder.read && folder.others.beside; });
}

size_t GroupView::granted(Count count) const
{
    size_t most = 0;
    for (const Folder &folder : mFolders) {
        const Others &program = folder.others;
        most = std::max(most, count == Count::Decided ? program.grantedDecided
                            : count == Count::Later ? program.grantedStaying
                                                    : program.granted);
    }
    return most;
}

bool GroupView::othersMakeTheirWay() const
{
    return std::any_of(mFolders.begin(), mFolders.end(), [](const Folder &folder) { return folder.others.makeTheirWay; });
}

bool GroupView::othersWaitBelow() const
{
    return std::any_of(mFolders.begin(), mFolders.end(), [](const Folder &folder) { return folder.others.waitBelow; });
}

bool GroupView::othersTakeBelow() const
{
    return std::any_of(mFolders.begin(), mFolders.end(), [](const Folder &folder) { return folder.others.takeBelow; });
}

bool GroupView::othersTakeWait() const
{
    return std::any_of(mFolders.begin(), mFolders.end(), [](const Folder &folder) { return folder.others.takeWaits; });
}

bool GroupView::othersAtWork() const
{
    return std::any_of(mFolders.begin(), mFolders.end(),
                       [](const Folder &folder) { return folder.others.atWork || folder.others.stoppedAtWork; });
}

bool GroupView::othersStoppedAtWork() const
{
    return std::any_of(mFolders.begin(), mFolders.end(), [](const Folder &folder) { return folder.others.stoppedAtWork; });
}

bool GroupView::othersRunAtWork() const
{
    return std::any_of(mFolders.begin(), mFolders.end(), [](const Folder &folder) { return folder.others.atWork; });
}

bool GroupView::leaves(const Block &block, size_t own, size_t others, size_t grown)
{
    size_t untouched = 0;
    size_t resident = own;
    // The group's count is what its limit is held against.
    if (block.limit[0] != 0) {
        if (grown != 0 && block.counted > block.roomWithOwn - std::min(block.roomWithOwn, grown))
            return false;
        resident = plus(resident, others);
        // The group's limit leaves room for all this process's items were granted and have
        // not touched, this block among it: what they take unchecked later (a codec's own
        // buffers, an output that grows) would find it taken otherwise. Beside other processes
        // of the program, so whether or not those make items now: the room the grants were
        // counted in takes their finished results and their items as given back, and a first
        // ask goes whatever its size, while what they keep once they have let go of that room
        // stays theirs. Alone as well: the room the grants were counted in was read before the
        // rest of the groups took what they hold now, and the other items' draws and blocks
        // are checked each on its own.
        // Its finished results' pictures are touched, and none of its items'; what its items
        // hold as blocks, or drawn for a decoder's own buffers, is touched as far as own shows
        // it past what the process holds apart from them: a decoder fills what it drew as it
        // goes, and a block of another thread may be being charged.
        const size_t blocks = plus(less(block.imagesHold, block.pictures), block.drawn);
        const size_t seen = std::min(blocks, less(block.held[0], plus(block.apart, block.kept)));
        // Each item touches the most of its room and what it takes: an item past its room
        // leaves the others' rooms untouched as they were.
        untouched = less(plus(block.granted, block.beyond), seen);
    }
    // The block is among what the items may touch as far as its item's room holds it beside
    // the item's other blocks; past that (a block past all its item's room, a window's
    // picture), it comes on top.
    const size_t onTop = block.more - std::min(block.more, block.inRoom);
    for (int k = 0; k < 3; ++k) {
        const size_t limit = block.limit[k];
        if (limit == 0)
            continue;
        const size_t now = k == 0 ? resident : block.held[k];
        const size_t take = k == 0 ? plus(std::max(block.more - onTop, untouched), onTop) : block.more;
        const size_t after = now + take;
        if (after < take || after > limit || limit - after < block.margin)
            return false;
    }
    return true;
}

GroupView::Room GroupView::block(const Block &block) const
{
    const bool beside = othersBeside();
    const auto fits = [&](Count count, size_t own) {
        const size_t others = beyond(count);
        return leaves(block, own, others, less(others, block.before));
    };
    if (fits(Count::Now, block.held[0]))
        return Room::Fits;
    if (beyond(Count::Decided) < beyond(Count::Now) && fits(Count::Decided, block.held[0]))
        return Room::FitsOnceOthersDecide;
    // Alone in its groups, a block that does not fit now waits for nothing but its own items.
    if (!beside)
        return Room::Lacks;
    if (fits(Count::Later, block.held[0]))
        return Room::FitsOnceOthersEnd;
    // Its finished results are let go as it gives way.
    if (fits(Count::Alone, less(block.held[0], block.kept)))
        return Room::GivesWay;
    return othersAtWork() ? Room::FitsOnceOthersIdle : Room::Lacks;
}

size_t GroupView::lacksAlone(const Block &block) const
{
    // The least the rest may let go of, found by halving: whether the block leaves room only
    // grows as the rest holds less.
    const size_t others = beyond(Count::Alone), own = less(block.held[0], block.kept);
    const auto fitsLetting = [&](size_t go) { return leaves(block, own, others - go, less(others - go, block.before)); };
    if (!fitsLetting(others))
        return SIZE_MAX;
    size_t low = 0, high = others;
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (fitsLetting(mid))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

size_t GroupView::drawLacksAlone(size_t alone, size_t room, size_t before) const
{
    return less(plus(alone, beyond(Count::Alone)), plus(room, before));
}

GroupView::Room GroupView::draw(size_t after, size_t alone, size_t room, size_t before) const
{
    // Alone in its groups the process is held to the room as it was read, as it always was,
    // or as the groups are read now where they hold less than the room was counted beside (a
    // copy this one cannot know of let go of a giant meanwhile).
    const bool beside = othersBeside();
    if (!beside)
        return after <= room || plus(after, beyond(Count::Now)) <= plus(room, before) ? Room::Fits : Room::Lacks;
    const auto within = [&](size_t images, Count count) {
        return images <= room && less(beyond(count), before) <= room - images;
    };
    if (within(after, Count::Now))
        return Room::Fits;
    if (within(after, Count::Decided))
        return Room::FitsOnceOthersDecide;
    if (within(after, Count::Later))
        return Room::FitsOnceOthersEnd;
    // Whether it gives way or is refused is decided on the groups as read now: what the room
    // was counted beside may have ended since (a copy this one cannot know of lets go of a
    // giant), and a refusal on the room alone would be for memory no longer there.
    if (plus(alone, beyond(Count::Alone)) <= plus(room, before))
        return Room::GivesWay;
    return othersAtWork() ? Room::FitsOnceOthersIdle : Room::Lacks;
}

bool GroupView::fits(const Ask &ask)
{
    const size_t after = ask.held + ask.already + ask.bytes;
    if (ask.leave != 0 && (after < ask.held || after + ask.leave < after || after + ask.leave > ask.room))
        return false;
    // With what the items' blocks hold past their rooms.
    const size_t holds = after + ask.beyond;
    if (ask.others != 0 && (after < ask.held || holds < after || holds + ask.others < holds || holds + ask.others > ask.room))
        return false;
    if (ask.bound && (after < ask.held || holds < after || holds > ask.room || holds > ask.roomNow))
        return false;
    return (ask.held <= ask.kept && ask.already == 0) || holds <= ask.budget;
}

GroupView::Wait GroupView::mayWait(const Taker &taker, Room room, bool *givesWay)
{
    if (givesWay)
        *givesWay = false;
    if (taker.calledOff)
        return Wait::None;
    if (taker.item && taker.items - taker.waiting > 1)
        return Wait::ThisProcess;
    if (!taker.hearsCallOff)
        return Wait::None;
    if (room == Room::FitsOnceOthersEnd)
        return Wait::OtherProcesses;
    // An item gives way where it fits only once processes that wait on it let go, or once
    // this process's other items have (none of them makes its way now): made again in its
    // turn rather than refused for what ends.
    if (taker.item && givesWay
        && (room == Room::GivesWay || room == Room::FitsOnceOthersIdle || (room == Room::Lacks && taker.items > 1)))
        *givesWay = true;
    return Wait::None;
}

} // namespace gb
