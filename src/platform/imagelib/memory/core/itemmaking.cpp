#include "platform/imagelib/memory/core/itemmaking.h"

#include <utility>

namespace gb {

ItemMaking::ItemMaking(std::optional<MemoryAdmission::Grant> room, const std::atomic<bool> *calledOff,
                       std::function<void(size_t bytes)> waits)
    : mAdmission(room && room->owner() ? *room->owner() : MemoryAdmission::instance())
    , mCalledOff(calledOff)
    , mWaits(std::move(waits))
{
    if (room) {
        mRoomBytes = room->bytes();
        mRoom.emplace(std::move(*room));
    }
}

MemoryAdmission::Grant ItemMaking::keep(size_t bytes, size_t pictures)
{
    return mRoom ? mRoom->keep(bytes, pictures) : MemoryAdmission::Grant();
}

ItemMaking::Recount ItemMaking::recounted(const MemoryCost &now)
{
    if (!mAdmission.fitsAlone(now))
        return Recount::TooLarge;
    const size_t asked = mAdmission.asked(now);
    if (!mRoom || asked <= mRoomBytes)
        return Recount::Counted;
    // Waiting for room while holding some could wait for ever on items that wait in turn:
    // the item gives all of it back first, as one that has not started. That is only so
    // before its decode draws on it; afterwards the file changed while it was read.
    if (mRoom->drawn() != 0)
        return Recount::NotCounted;
    if (waitForRoom(asked))
        return Recount::Counted;
    // Refused its room, not called off: it could not wait safely beside the other processes.
    return mCalledOff && !mCalledOff->load() ? Recount::TooLarge : Recount::NotCounted;
}

bool ItemMaking::askAgain()
{
    if (!mRoom)
        return false;
    mRoom.reset();
    return mAdmission.waitForTurn(mRoomBytes, mCalledOff) && waitForRoom(mRoomBytes);
}

bool ItemMaking::makeAgainWhileGivenWay(const std::function<void()> &remake)
{
    const auto off = [this] { return mCalledOff && mCalledOff->load(); };
    for (int again = 0; again < kMakesAgain && mAdmission.itemGaveWay(); ++again) {
        if (off() || !askAgain())
            return !off();
        remake();
    }
    return true;
}

bool ItemMaking::waitForRoom(size_t bytes)
{
    if (mWaits)
        mWaits(bytes);
    mRoom.reset();
    MemoryAdmission::Grant granted = mAdmission.admit(bytes, mCalledOff);
    if (mWaits)
        mWaits(0);
    mRoomBytes = granted.bytes();
    const bool had = bool(granted);
    mRoom.emplace(std::move(granted));
    return had;
}

} // namespace gb
