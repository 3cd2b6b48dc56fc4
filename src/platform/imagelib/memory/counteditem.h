#pragma once

#include "platform/imagelib/memory/memoryadmission.h"
#include "platform/imagelib/memory/memorylimit.h"
#include "platform/imagelib/memory/sourcefile.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>

namespace gb {

// The making of one item counted from its file, on this thread, from its decode to its result:
// the one place that decides what becomes of a file found changed since its count, for every
// path that makes such an item (OrderedWork, decodeWithinMemory()). While it lives, the item's
// room is held (MemoryAdmission::ItemRoom), and every open of the file counted is checked
// (CountedFileScope). A file found otherwise than counted (replaced, rewritten with the same
// bytes, or only touched since) is counted again as it is now, its header read anew by the
// count that made the first one, and is read under that count:
//   - one that could not be made even alone under the memory limits is refused
//     (SourceFile::countedTooLarge(), "Out of memory" to the readers), as before it starts;
//   - one that needs more room than the item holds waits for it as any item does, holding
//     nothing meanwhile, and gives up when calledOff holds; found once the item's decode
//     holds room drawn on it, it is a file changed while it is read, and refused
//     (SourceFile::notCounted(), "Error on file read");
//   - one that needs no more keeps the room it has.
// A file that cannot be counted again, or changes again in between, is refused as not
// counted. An unchanged file costs nothing more than the comparison at its open.
class CountedItem
{
public:
    // cost: the item's count, and the file it was made of (cost.counted; none: nothing is
    // checked). recount: makes the count again (null: cost.recount; neither: a changed file
    // is refused). room: the item's room, held while this lives; none where the item holds
    // no room of its own (on the window's thread, or on one thread), and then nothing is
    // waited for. waits, when given, is told the room of a new count before the item waits
    // for it, and 0 once the wait is over: a run keeps that room free for the item meanwhile,
    // as for one still to be made.
    CountedItem(const MemoryCost &cost, std::function<MemoryCost()> recount,
                std::optional<MemoryAdmission::Grant> room, const std::atomic<bool> *calledOff,
                std::function<void(size_t bytes)> waits = {});
    CountedItem(const CountedItem &) = delete;
    CountedItem &operator=(const CountedItem &) = delete;

    // Ends the item keeping `bytes` of its room for its result, `pictures` of them in pictures
    // (ItemRoom::keep()); empty without a room.
    MemoryAdmission::Grant keep(size_t bytes, size_t pictures = 0);

    // For an item made again once a take of it gave way to another process
    // (MemoryAdmission::itemGaveWay()): gives back its room, all of it, waits its turn
    // (MemoryAdmission::waitForTurn()) and asks for it anew as any item does, holding nothing
    // meanwhile; false, with no room held, once calledOff holds, or without a room.
    bool askAgain();

private:
    CountedFileScope::Verdict recount(FileIdentity &file);
    // Gives back the room and waits for `bytes` (waits told); whether they were had.
    bool waitForRoom(size_t bytes);

    std::function<MemoryCost()> mRecount;
    std::optional<MemoryAdmission::ItemRoom> mRoom;
    size_t mRoomBytes = 0;
    const std::atomic<bool> *mCalledOff;
    std::function<void(size_t)> mWaits;
    CountedFileScope mScope;
};

} // namespace gb
