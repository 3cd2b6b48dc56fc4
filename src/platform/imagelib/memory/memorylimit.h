#pragma once

#include "platform/imagelib/memory/core/memorytypes.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gb {

MemoryLimits processMemoryLimits();

// The lowest of processMemoryLimits() whatever its kind, and that kind (Resident when two are
// equal); 0 when none at all could be read. For a figure to show: what a process may use is
// counted from all of them (MemoryAdmission::roomAlone()).
size_t processMemoryLimit(MemoryLimitKind *kind = nullptr);

// Read from /proc/self and the cgroup mounts under root ("" for the system's own; tests give a
// folder of theirs).
MemoryGroup limitingMemoryGroup(const std::string &root = {});
// Its limit: the control groups' part of processMemoryLimit().
size_t cgroupMemoryLimit(const std::string &root = {});

// What a group's memory.stat (its text given) counts that the kernel cannot take back from the
// group short of killing one of its processes: the anonymous pages and shared memory of every
// process in it and below it (v1 total_rss + total_shmem, v2 anon + shmem). Its page cache is
// left out: the kernel reclaims it before it fails a charge. 0 when neither can be read.
size_t memoryGroupHeld(const char *stat, bool v2);

// The memory that admission counts against, in bytes, for the image work of this program:
// a limit of that kind less what the program holds apart from its images
// (programBytes, programMemory()) and, under a limit of mappings (RLIMIT_AS, RLIMIT_DATA),
// the stack of each worker thread the process may still start. Under RLIMIT_AS the
// allocator is kept to one arena (limitArenas()), where it would reserve 64 MB of address
// space for each thread that allocates; where that could not be set, those arenas are
// counted too. 0 when nothing is left.
size_t usableMemory(size_t limit, size_t programBytes, MemoryLimitKind kind);
// Under a limit of kind AddressSpace or Data, keeps the allocator to the one arena it has, the
// main heap, which grows only as it is used and gives back its top: its default, an arena for
// each thread that allocates, reserves 64 MB of address space for each, which at 8 worker
// threads took half of a 1 GB limit before any photo was read, and an arena keeps mapped all
// it ever grew to, which a data limit counts. Threads then share it; a run's allocations
// outside the large blocks are few. The heap is kept small too (settleHeap()). Nothing for
// the resident kind. The admission calls it
// whenever it reads the limit, and once as the program starts, before any thread is made.
void limitArenas(MemoryLimitKind kind);
// Sets when the allocator takes a block straight from the system and how much its heaps keep
// free, as the limits limitArenas() heard ask: under a limit of mappings (RLIMIT_AS,
// RLIMIT_DATA), whatever a heap keeps counts against it. The worker threads' start calls it.
void settleHeap();
// What the program holds now, as a limit of that kind counts it: the resident memory the
// limit cannot take back (its anonymous pages and shared memory; the pages of files it maps,
// its libraries among them, are the system's cache, which is reclaimed before an allocation
// fails), its whole address space (libraries, stacks, the allocator's reserved arenas), or
// its private writable mappings.
size_t programMemory(MemoryLimitKind kind);

} // namespace gb
