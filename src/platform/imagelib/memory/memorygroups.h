#pragma once

#include "platform/imagelib/memory/memorylimit.h"

#include <cstddef>
#include <string>
#include <vector>

namespace gb {

// The control groups whose limits hold this process (MemoryGroup::limited), with their
// memory.stat files kept open: the kernel fails a charge, and kills one of a folder's
// processes, once any folder on the way up reaches its limit, whoever below it holds the
// memory. So a parent whose limit is higher than the process's own group, or the same, is
// filled as well by a sibling group, and each folder leaves the program its limit less what
// that folder holds that cannot be taken back (memoryGroupHeld()); the room is the least of
// them. The one owner of that rule. Made where the admission reads the limits; read before
// every large block. Move-only; empty (no folder) where no group over the process is limited.
class MemoryGroups
{
public:
    MemoryGroups() = default;
    explicit MemoryGroups(const MemoryGroup &group);
    ~MemoryGroups();
    MemoryGroups(const MemoryGroups &) = delete;
    MemoryGroups &operator=(const MemoryGroups &) = delete;

    bool empty() const { return mFolders.empty(); }
    // The lowest of their limits (0: none), against which the room is counted.
    size_t limit() const { return mLimit; }
    // Whether group names the same folders with the same limits.
    bool same(const MemoryGroup &group) const;

    // What the groups hold past `own`, the process's own anonymous and shared pages, as the
    // lowest limit counts it: the most, over the folders, of what the rest of that folder
    // holds less what its limit lies above the lowest. The lowest limit less own and this is
    // the least room any folder leaves. Read after own, so that pages the process touches
    // between the two reads count as others' (never too few). A folder whose figures cannot
    // be read counts for nothing; 0 with no folder. A read of each memory.stat, some
    // microseconds each.
    size_t beyond(size_t own) const;

private:
    struct Folder
    {
        std::string path;
        size_t limit = 0;
        bool v2 = false;
        int stat = -1;
    };
    std::vector<Folder> mFolders;
    size_t mLimit = 0;
};

} // namespace gb
