#pragma once

#include "platform/imagelib/memory/core/hardlimits.h"
#include "platform/imagelib/memory/core/largeblocks.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/core/memorysystem.h"

#include <atomic>

namespace gb {

// All the memory of one process of the program that the program decides on, and the rules
// that decide it, in one object over the system it runs on (MemorySystem): the hard limits and
// the program's other processes in its memory groups (HardLimits, over MemoryGroups and the
// table's protocol), its large blocks (LargeBlocks) and the admission of its items
// (MemoryAdmission), with their waits, turns and giving way. The program has one, over the
// system (process()); the simulation of the program's processes in one memory group makes one
// for each of them, each over a simulated system, and runs them side by side.
class MemoryCore
{
public:
    explicit MemoryCore(MemorySystem &system);
    ~MemoryCore();
    MemoryCore(const MemoryCore &) = delete;
    MemoryCore &operator=(const MemoryCore &) = delete;

    MemorySystem &system;
    HardLimits hard;
    LargeBlocks large;
    MemoryAdmission admission;

    // The program's own (systemmemory.cpp). A forked child makes a new one at its first call:
    // what its parent's other threads held or waited for would never be given back there.
    static MemoryCore &process();
    // The same where it was made already, else null: for what may be asked while it is made
    // (the memory trace's lines).
    static MemoryCore *processIfMade();

    // Whether this core was left behind by a fork: the grants of its parent's admission mean
    // nothing in the child, which gives them back to no one.
    bool abandoned() const { return mAbandoned.load(std::memory_order_relaxed); }
    void abandon() { mAbandoned.store(true, std::memory_order_relaxed); }

private:
    std::atomic<bool> mAbandoned{false};
};

} // namespace gb
