#include "platform/imagelib/memory/counteditem.h"

#include <utility>

namespace gb {

namespace {

std::function<MemoryCost()> recountOf(const MemoryCost &cost, std::function<MemoryCost()> recount)
{
    if (recount)
        return recount;
    if (cost.recount)
        return *cost.recount;
    return {};
}

} // namespace

CountedItem::CountedItem(const MemoryCost &cost, std::function<MemoryCost()> recount,
                         std::optional<MemoryAdmission::Grant> room, const std::atomic<bool> *calledOff,
                         std::function<void(size_t bytes)> waits)
    : mRecount(recountOf(cost, std::move(recount)))
    , mCalledOff(calledOff)
    , mWaits(std::move(waits))
    , mScope(cost.counted, mRecount ? CountedFileScope::Recount([this](FileIdentity &file) { return this->recount(file); })
                                    : CountedFileScope::Recount())
{
    if (room) {
        mRoomBytes = room->bytes();
        mRoom.emplace(std::move(*room));
    }
}

MemoryAdmission::Grant CountedItem::keep(size_t bytes, size_t pictures)
{
    return mRoom ? mRoom->keep(bytes, pictures) : MemoryAdmission::Grant();
}

CountedFileScope::Verdict CountedItem::recount(FileIdentity &file)
{
    const MemoryCost now = mRecount();
    file = now.counted;
    MemoryAdmission &admission = MemoryAdmission::instance();
    if (!admission.fitsAlone(now))
        return CountedFileScope::Verdict::TooLarge;
    if (!mRoom || now.bytes <= mRoomBytes)
        return CountedFileScope::Verdict::Counted;
    // Waiting for room while holding some could wait for ever on items that wait in turn:
    // the item gives all of it back first, as one that has not started. That is only so
    // before its decode draws on it; afterwards the file changed while it was read.
    if (mRoom->drawn() != 0)
        return CountedFileScope::Verdict::NotCounted;
    if (waitForRoom(now.bytes))
        return CountedFileScope::Verdict::Counted;
    // Refused its room, not called off: it could not wait safely beside the other processes.
    return mCalledOff && !mCalledOff->load() ? CountedFileScope::Verdict::TooLarge : CountedFileScope::Verdict::NotCounted;
}

bool CountedItem::askAgain()
{
    if (!mRoom)
        return false;
    mRoom.reset();
    return MemoryAdmission::instance().waitForTurn(mRoomBytes, mCalledOff) && waitForRoom(mRoomBytes);
}

bool CountedItem::waitForRoom(size_t bytes)
{
    if (mWaits)
        mWaits(bytes);
    mRoom.reset();
    MemoryAdmission::Grant granted = MemoryAdmission::instance().admit(bytes, mCalledOff);
    if (mWaits)
        mWaits(0);
    mRoomBytes = granted.bytes();
    const bool had = bool(granted);
    mRoom.emplace(std::move(granted));
    return had;
}

} // namespace gb
