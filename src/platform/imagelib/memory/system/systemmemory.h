#pragma once

#include "platform/imagelib/memory/core/memorysystem.h"
#include "platform/imagelib/memory/memorylimit.h"

#include <cstddef>

namespace gb {

// The memory core's system as the program runs it (MemoryCore::process()): the core's locks are
// mutexes and its waits a condition variable, each thread's record is the thread's own, its
// call-off is the thread's (workCancelFlag()), and its readings are those of /proc, the control
// groups' files (memory.stat, cgroup.procs) and the table's mapped file (MemoryTable); large
// blocks are mapped on huge pages.
MemorySystem &systemMemory();

} // namespace gb
