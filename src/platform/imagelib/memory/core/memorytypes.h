#pragma once

#include "platform/imagelib/memory/core/fileidentity.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gb {

// What a memory limit counts: the memory touched (the machine's or a control group's),
// every mapping (RLIMIT_AS), or the private writable ones (RLIMIT_DATA).
enum class MemoryLimitKind { Resident, AddressSpace, Data };

// Every memory limit that applies to this process, in bytes, the lowest of each kind (0: none
// of that kind):
//   - resident: the machine's physical memory, or its control group's limit when lower:
//     memory.max and memory.high (cgroup v2) or memory.limit_in_bytes (v1), the lowest on its
//     way up to the hierarchy's root, as a container or a systemd slice sets it;
//   - addressSpace: RLIMIT_AS (`ulimit -v`);
//   - data: RLIMIT_DATA.
// Each counts the program in its own terms, so none stands for another: a process maps far
// more than it touches, and an address-space limit a little above a control group's is the
// tighter of the two. A limit that cannot be read, or is unlimited, counts for nothing.
struct MemoryLimits
{
    size_t resident = 0, addressSpace = 0, data = 0;

    size_t of(MemoryLimitKind kind) const { return const_cast<MemoryLimits *>(this)->of(kind); }
    size_t &of(MemoryLimitKind kind)
    {
        return kind == MemoryLimitKind::AddressSpace ? addressSpace : kind == MemoryLimitKind::Data ? data : resident;
    }
};
// (processMemoryLimits(), memorylimit.h, reads them.)

// What an item holds, as each kind of limit counts it: bytes, every byte it maps (what an
// address-space limit counts, and what its room in the budget is), and resident, the part of
// them that is not the pages of a file mapped to be read (what the other limits count: those
// pages are the system's cache, reclaimed before an allocation fails, and no private data).
// Made from one number, the two are the same. counted: the file the count was made of, when
// it was made of one (ItemCost::costOf()), which travels with the count to the thread that
// makes the item, so that its decode finds a file that is no longer the one counted. recount:
// how to make the same count again from the file as it is now (null where it cannot be made
// again), which that decode calls for such a file (CountedItem).
struct MemoryCost
{
    size_t bytes = 0, resident = 0;
    FileIdentity counted;
    std::shared_ptr<const std::function<MemoryCost()>> recount;
    MemoryCost(size_t all = 0) : bytes(all), resident(all) {}
    MemoryCost(size_t all, size_t touched) : bytes(all), resident(std::min(all, touched)) {}
    // What a limit of that kind counts of it.
    size_t under(MemoryLimitKind kind) const { return kind == MemoryLimitKind::AddressSpace ? bytes : resident; }
    // This count with `more` bytes of the program's own held beside it (resident, so counted
    // by every limit), of the same file; made again, with them beside it again.
    MemoryCost beside(size_t more) const
    {
        MemoryCost cost = *this;
        cost.bytes += more;
        cost.resident += more;
        if (recount)
            cost.recount = std::make_shared<const std::function<MemoryCost()>>(
                [again = recount, more] { return (*again)().beside(more); });
        return cost;
    }
};

// One control group folder over this process whose memory limit is set (memory.max and
// memory.high in v2, memory.limit_in_bytes in v1): the kernel holds every process of the folder
// and of those below it to that limit, a parent's as much as the process's own.
struct LimitedFolder
{
    std::string folder;
    size_t limit = 0;
    bool v2 = false;
};

// The control groups over this process up to the hierarchy's root: every folder whose memory
// limit is set, the nearest first, and among them the one whose limit is the lowest (the nearer
// one when two are equal): its limit (0: no group over the process has one), its folder, and
// whether that is a v2 folder. The lowest limit is the group's part of the process's limit; all
// the folders are counted in the room (MemoryGroups), since a sibling group can fill a parent
// whose limit is higher.
struct MemoryGroup
{
    size_t limit = 0;
    std::string folder;
    bool v2 = false;
    std::vector<LimitedFolder> limited;
};
} // namespace gb
