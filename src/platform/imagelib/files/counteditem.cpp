/*
 * Decides what a changed file does to its item: the constructor picks the recount and opens a
 * CountedFileScope that calls recount() at a mismatched open, which maps ItemMaking's verdict to
 * the scope's.
 */
#include "platform/imagelib/files/counteditem.h"

#include <utility>

namespace gb {

namespace {

// Explicit recount wins, then cost.recount; empty means a changed file is refused as not counted.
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
    : ItemMaking(std::move(room), calledOff, std::move(waits))
    , mRecount(recountOf(cost, std::move(recount)))
    , mScope(cost.counted, mRecount ? CountedFileScope::Recount([this](FileIdentity &file) { return this->recount(file); })
                                    : CountedFileScope::Recount())
{
}

CountedFileScope::Verdict CountedItem::recount(FileIdentity &file)
{
    const MemoryCost now = mRecount();
    // Handed back so check() compares later opens with the file counted now.
    file = now.counted;
    switch (recounted(now)) {
    case Recount::Counted:
        return CountedFileScope::Verdict::Counted;
    case Recount::TooLarge:
        return CountedFileScope::Verdict::TooLarge;
    case Recount::NotCounted:
        break;
    }
    return CountedFileScope::Verdict::NotCounted;
}

} // namespace gb
