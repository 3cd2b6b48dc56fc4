#pragma once

#include "platform/imagelib/files/sourcefile.h"
#include "platform/imagelib/memory/core/itemmaking.h"
#include "platform/imagelib/memory/memorylimit.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>

namespace gb {

// The making of one item counted from its file, on this thread, from its decode to its result
// (ItemMaking): the one place that decides what becomes of a file found changed since its
// count, for every path that makes such an item (OrderedWork, decodeWithinMemory()). While it
// lives, the item's room is held (MemoryAdmission::ItemRoom), and every open of the file
// counted is checked (CountedFileScope). A file found otherwise than counted (replaced,
// rewritten with the same bytes, or only touched since) is counted again as it is now, its
// header read anew by the count that made the first one, and is read under that count
// (ItemMaking::recounted()):
//   - one that could not be made even alone under the memory limits is refused
//     (SourceFile::countedTooLarge(), "Out of memory" to the readers), as before it starts;
//   - one that needs more room than the item holds waits for it as any item does, holding
//     nothing meanwhile, and gives up when calledOff holds; found once the item's decode
//     holds room drawn on it, it is a file changed while it is read, and refused
//     (SourceFile::notCounted(), "Error on file read");
//   - one that needs no more keeps the room it has.
// A file that cannot be counted again, or changes again in between, is refused as not
// counted. An unchanged file costs nothing more than the comparison at its open.
class CountedItem : public ItemMaking
{
public:
    // cost: the item's count, and the file it was made of (cost.counted; none: nothing is
    // checked). recount: makes the count again (null: cost.recount; neither: a changed file
    // is refused). room, calledOff, waits: as ItemMaking's.
    CountedItem(const MemoryCost &cost, std::function<MemoryCost()> recount,
                std::optional<MemoryAdmission::Grant> room, const std::atomic<bool> *calledOff,
                std::function<void(size_t bytes)> waits = {});

private:
    CountedFileScope::Verdict recount(FileIdentity &file);

    std::function<MemoryCost()> mRecount;
    CountedFileScope mScope;
};

} // namespace gb
