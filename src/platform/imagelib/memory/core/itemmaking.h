#pragma once

#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/core/memorytypes.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>

namespace gb {

// How often an item whose take gave way is made again (ItemMaking::makeAgainWhileGivenWay()):
// each time it gives way only to a process with a lower number that waits, and waits for its
// room before it is made again, beside what that one holds; so it is made within a few. The
// bound only keeps an item from going round for ever should the rule between the processes
// ever let it.
constexpr int kMakesAgain = 64;

// The making of one item within its room, on this thread, from its decode to its result: the
// room held (MemoryAdmission::ItemRoom) while it lives, given back and asked for anew where the
// item must wait for it holding nothing (a count made again that needs more, a take that gave
// way to another process), and kept in part for its result at its end. For every path that
// makes such an item (HandOut, decodeWithinMemory()); CountedItem adds the check of the file it
// was counted from.
class ItemMaking
{
public:
    // room: the item's room, held while this lives; none where the item holds no room of its
    // own (on the window's thread, or on one thread), and then nothing is waited for. The item
    // is the admission's its room was asked of (the process's where none is given). waits, when
    // given, is told the room of a new count before the item waits for it, and 0 once the wait
    // is over: a run keeps that room free for the item meanwhile, as for one still to be made.
    ItemMaking(std::optional<MemoryAdmission::Grant> room, const std::atomic<bool> *calledOff,
               std::function<void(size_t bytes)> waits = {});
    virtual ~ItemMaking() = default;
    ItemMaking(const ItemMaking &) = delete;
    ItemMaking &operator=(const ItemMaking &) = delete;

    // Ends the item keeping `bytes` of its room for its result, `pictures` of them in pictures
    // (ItemRoom::keep()); empty without a room.
    MemoryAdmission::Grant keep(size_t bytes, size_t pictures = 0);

    // For an item made again once a take of it gave way to another process
    // (MemoryAdmission::itemGaveWay()): gives back its room, all of it, waits its turn
    // (MemoryAdmission::waitForTurn()) and asks for it anew as any item does, holding nothing
    // meanwhile; false, with no room held, once calledOff holds, or without a room.
    bool askAgain();

    // The one place that makes good an item that gave way. Called once its first making has
    // run: while a take of it gave way to another process of the program in its memory groups
    // (it would have waited on a process that waits on it, and its making failed for memory),
    // its room is given back, its turn waited for and its room asked anew (askAgain()), and
    // remake() makes it again from nothing (it lets go of what the making before left, first).
    // At most kMakesAgain times. False when calledOff held before it was made again: what the
    // making before left is a failure for memory that was not the item's own, and the caller
    // says nothing of it. True otherwise, the item as its last making left it: made, or failed
    // as it did (its room refused beside the other processes, or the bound reached, it keeps
    // that failure).
    bool makeAgainWhileGivenWay(const std::function<void()> &remake);

    // What becomes of an item whose count was made again (the file it was counted from found
    // changed): counted (made under the new count, after waiting for its room where it needs
    // more, holding nothing meanwhile), too large even alone, or not counted (its room already
    // drawn on, or its wait refused where it is called off).
    enum class Recount { Counted, TooLarge, NotCounted };
    Recount recounted(const MemoryCost &now);

    MemoryAdmission &admission() const { return mAdmission; }

private:
    // Gives back the room and waits for `bytes` (waits told); whether they were had.
    bool waitForRoom(size_t bytes);

    MemoryAdmission &mAdmission;
    std::optional<MemoryAdmission::ItemRoom> mRoom;
    size_t mRoomBytes = 0;
    const std::atomic<bool> *mCalledOff;
    std::function<void(size_t)> mWaits;
};

} // namespace gb
